#!/usr/bin/python3
"""The demo's made-up history: 90 days of checks every hour up to now, for history_fill.

    demo_history.py NOW FINAL_KOPECKS   (NOW in UTC seconds)

A daily charge of 10,00 at 03:00 UTC, three top-ups, and three days without a successful
check (the attempts failed) in the middle, ending at FINAL_KOPECKS, the demo portal's
balance, so that the first real check carries the line on. The same numbers every run.
"""

import sys

DAY, HOUR = 86400, 3600
DAILY_CHARGE = 1000
TOP_UPS = {20: 30000, 47: 25000, 71: 15000}  # day: kopecks
GAP_DAYS = range(55, 58)


def checks(now, final):
    start = now - 90 * DAY
    start -= start % HOUR
    # Balance changes in time order: a charge each day, the top-ups on their days.
    changes = []
    for day in range(91):
        midnight = start - start % DAY + day * DAY
        changes.append((midnight + 3 * HOUR, -DAILY_CHARGE))
        if day in TOP_UPS:
            changes.append((midnight + 14 * HOUR, TOP_UPS[day]))
    changes = [c for c in changes if start < c[0] <= now]
    balance = final - sum(amount for _, amount in changes)
    lines = []
    moment = start
    while moment <= now:
        while changes and changes[0][0] <= moment:
            balance += changes.pop(0)[1]
        day = (moment - start) // DAY
        lines.append("%d %s" % (moment, "failed" if day in GAP_DAYS else balance))
        moment += HOUR
    return lines


if __name__ == "__main__":
    print("\n".join(checks(int(sys.argv[1]), int(sys.argv[2]))))
