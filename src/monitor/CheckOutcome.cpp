/*
 * Maps each failure kind to its status-line message; kinds with no case of their own, Connection
 * and Interrupted among them, get the generic error message.
 */
#include "monitor/CheckOutcome.h"

namespace monitor {

std::u16string checkFailureText(CheckFailure failure)
{
    switch (failure) {
    case CheckFailure::LoginRefused:
        return u"Портал не принял логин или пароль.";
    case CheckFailure::NoBalanceLine:
        return u"Баланс не найден на странице портала.";
    case CheckFailure::EmptyFields:
        return u"Введите логин и пароль.";
    default:
        return u"ОШИБКА! Не удалось проверить баланс.";
    }
}

} // namespace monitor
