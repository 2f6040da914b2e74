// PostgreSQL's client library, loaded the first time the program talks to a server.
#pragma once

#include "store/late_library.h"

#include <libpq-fe.h>

// Every function of the client library the store calls.
// clang-format off
#define KORVELLA_PQ_FUNCTIONS(F) \
    F(PQbackendPID) F(PQclear) F(PQcmdTuples) F(PQconnectdbParams) F(PQconnectionNeedsPassword) \
    F(PQconninfoFree) F(PQconninfoParse) F(PQconsumeInput) F(PQenterPipelineMode) F(PQerrorMessage) \
    F(PQexec) F(PQexecParams) F(PQexitPipelineMode) F(PQfinish) F(PQfname) F(PQfreemem) F(PQftype) \
    F(PQgetResult) F(PQgetisnull) F(PQgetlength) F(PQgetvalue) F(PQisBusy) F(PQnfields) \
    F(PQnotifies) F(PQntuples) F(PQpipelineSync) F(PQresultErrorField) F(PQresultErrorMessage) \
    F(PQresultStatus) F(PQsendQuery) F(PQsendQueryParams) F(PQsetClientEncoding) F(PQsocket) \
    F(PQstatus) F(PQunescapeBytea) F(PQuser)
// clang-format on

struct PqFunctions
{
    KORVELLA_LATE_POINTERS(KORVELLA_PQ_FUNCTIONS)
};

// The client library's functions, loaded with the library on the first call: a seat on the file never
// loads it. Throws LateLibrary::Unavailable when the library cannot be loaded; the next call tries again.
const PqFunctions& pq();
