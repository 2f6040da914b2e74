// The period's money totals of the overview, and the dashboard record built from them.
#pragma once

#include "store/record.h"

class Connection;

struct PeriodTotals
{
    double income = 0;
    double expense = 0;
    double taxes = 0;
    double infrastructure = 0;
    double diesel = 0;
};

// The dashboard record of the totals: profit and profitability from them, the fleet size and today's
// document deadlines read on the connection.
Record dashboard_record(const PeriodTotals& totals, Connection& c);
