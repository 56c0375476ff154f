#pragma once
// Logs in to the portal when due, reads the balance from its main page, shows it, raises
// the top-up and low-balance notices and drives the periodic check.

#include "monitor/Clock.h"
#include "monitor/HttpClient.h"
#include "monitor/RunState.h"
#include "monitor/WindowSeams.h"

#include <QString>
#include <functional>

// The text between the first start marker and the first end marker (both searched from
// the beginning); empty when either is missing or they are out of order.
QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker);

// The portal's main page: where the login form goes and where the balance stands.
inline QString PortalPageUrl(const QString& portalBase) { return portalBase + QStringLiteral("/main.html"); }

class BalanceMonitor {
public:
    BalanceMonitor(HttpClient& http, RunState& state, StatusLine& status, BalanceView& view,
                   const Clock& clock, QString programFolder, QString portalBase);

    // Never fails; 0 when no balance was read.
    Amount CheckBalance();
    void RefreshBalance();
    // The tick of Timer1: period switch, notice gate, the update check (when due), refresh.
    void Timer1Timer(CheckTimer& timer, const std::function<void()>& checkForUpdate);

    QString portalPageUrl() const { return PortalPageUrl(m_portalBase); }

private:
    HttpClient& m_http;
    RunState& m_state;
    StatusLine& m_status;
    BalanceView& m_view;
    const Clock& m_clock;
    QString m_programFolder;
    QString m_portalBase;
};
