#pragma once
// The one way the program reaches PostgreSQL's client library: every source
// that talks to a records database includes this header, never <libpq-fe.h>
// itself. The library is loaded on first use, not linked: a command that names
// no database never loads it (nor the TLS, Kerberos and LDAP libraries it
// pulls in), and a machine without it still runs everything else. The calls
// keep libpq's own names: each name below is a macro that calls through the
// loaded table, so a call site reads as plain libpq. Call them; do not take
// their address.
//
// A function not in the table cannot be called: add it to QX_PQ_FUNCTIONS and
// to the macros at the end, both in the order of <libpq-fe.h>.
#include <libpq-fe.h>

#include <string>

// Every function of the client library the program may call, all present in
// libpq 14 and later.
#define QX_PQ_FUNCTIONS(X)                                                                                       \
  X(PQconnectStart) X(PQconnectStartParams) X(PQconnectPoll) X(PQconnectdb) X(PQconnectdbParams) X(PQfinish)    \
  X(PQconndefaults) X(PQconninfoParse) X(PQconninfo) X(PQconninfoFree) X(PQresetStart) X(PQresetPoll)          \
  X(PQreset) X(PQgetCancel) X(PQfreeCancel) X(PQcancel) X(PQdb) X(PQuser) X(PQpass) X(PQhost) X(PQhostaddr)    \
  X(PQport) X(PQoptions) X(PQstatus) X(PQtransactionStatus) X(PQparameterStatus) X(PQprotocolVersion)          \
  X(PQserverVersion) X(PQerrorMessage) X(PQsocket) X(PQbackendPID) X(PQpipelineStatus)                         \
  X(PQconnectionNeedsPassword) X(PQconnectionUsedPassword) X(PQclientEncoding) X(PQsetClientEncoding)           \
  X(PQsslInUse) X(PQsslAttribute) X(PQsetErrorVerbosity) X(PQsetErrorContextVisibility)                         \
  X(PQsetNoticeReceiver) X(PQsetNoticeProcessor) X(PQexec) X(PQexecParams) X(PQprepare) X(PQexecPrepared)      \
  X(PQsendQuery) X(PQsendQueryParams) X(PQsendPrepare) X(PQsendQueryPrepared) X(PQsetSingleRowMode)            \
  X(PQgetResult) X(PQisBusy) X(PQconsumeInput) X(PQenterPipelineMode) X(PQexitPipelineMode) X(PQpipelineSync)  \
  X(PQnotifies) X(PQputCopyData) X(PQputCopyEnd) X(PQgetCopyData) X(PQsetnonblocking) X(PQisnonblocking)       \
  X(PQisthreadsafe) X(PQping) X(PQpingParams) X(PQflush) X(PQresultStatus) X(PQresStatus)                      \
  X(PQresultErrorMessage) X(PQresultVerboseErrorMessage) X(PQresultErrorField) X(PQntuples) X(PQnfields)       \
  X(PQfname) X(PQfnumber) X(PQftype) X(PQcmdStatus) X(PQcmdTuples) X(PQgetvalue) X(PQgetlength)               \
  X(PQgetisnull) X(PQnparams) X(PQclear) X(PQfreemem) X(PQescapeStringConn) X(PQescapeLiteral)                 \
  X(PQescapeIdentifier) X(PQescapeByteaConn) X(PQunescapeBytea) X(PQlibVersion) X(PQencryptPasswordConn)

namespace qx {

struct PqFunctions {
#define QX_PQ_FIELD(name) decltype(&::name) name = nullptr;
  QX_PQ_FUNCTIONS(QX_PQ_FIELD)
#undef QX_PQ_FIELD
};

// Loads the client library once; false, with a message for the operator, when
// it is missing or lacks a function of the table. Every way into the records
// database asks this before its first call.
bool LoadPq(std::string& error);

// The loaded table. Called before a successful LoadPq, it ends the program
// with a message rather than call through a null pointer.
const PqFunctions& Pq();

}  // namespace qx

// The loader itself names the table's fields and defines QX_PQ_TABLE_ONLY.
#ifndef QX_PQ_TABLE_ONLY
#define PQconnectStart (::qx::Pq().PQconnectStart)
#define PQconnectStartParams (::qx::Pq().PQconnectStartParams)
#define PQconnectPoll (::qx::Pq().PQconnectPoll)
#define PQconnectdb (::qx::Pq().PQconnectdb)
#define PQconnectdbParams (::qx::Pq().PQconnectdbParams)
#define PQfinish (::qx::Pq().PQfinish)
#define PQconndefaults (::qx::Pq().PQconndefaults)
#define PQconninfoParse (::qx::Pq().PQconninfoParse)
#define PQconninfo (::qx::Pq().PQconninfo)
#define PQconninfoFree (::qx::Pq().PQconninfoFree)
#define PQresetStart (::qx::Pq().PQresetStart)
#define PQresetPoll (::qx::Pq().PQresetPoll)
#define PQreset (::qx::Pq().PQreset)
#define PQgetCancel (::qx::Pq().PQgetCancel)
#define PQfreeCancel (::qx::Pq().PQfreeCancel)
#define PQcancel (::qx::Pq().PQcancel)
#define PQdb (::qx::Pq().PQdb)
#define PQuser (::qx::Pq().PQuser)
#define PQpass (::qx::Pq().PQpass)
#define PQhost (::qx::Pq().PQhost)
#define PQhostaddr (::qx::Pq().PQhostaddr)
#define PQport (::qx::Pq().PQport)
#define PQoptions (::qx::Pq().PQoptions)
#define PQstatus (::qx::Pq().PQstatus)
#define PQtransactionStatus (::qx::Pq().PQtransactionStatus)
#define PQparameterStatus (::qx::Pq().PQparameterStatus)
#define PQprotocolVersion (::qx::Pq().PQprotocolVersion)
#define PQserverVersion (::qx::Pq().PQserverVersion)
#define PQerrorMessage (::qx::Pq().PQerrorMessage)
#define PQsocket (::qx::Pq().PQsocket)
#define PQbackendPID (::qx::Pq().PQbackendPID)
#define PQpipelineStatus (::qx::Pq().PQpipelineStatus)
#define PQconnectionNeedsPassword (::qx::Pq().PQconnectionNeedsPassword)
#define PQconnectionUsedPassword (::qx::Pq().PQconnectionUsedPassword)
#define PQclientEncoding (::qx::Pq().PQclientEncoding)
#define PQsetClientEncoding (::qx::Pq().PQsetClientEncoding)
#define PQsslInUse (::qx::Pq().PQsslInUse)
#define PQsslAttribute (::qx::Pq().PQsslAttribute)
#define PQsetErrorVerbosity (::qx::Pq().PQsetErrorVerbosity)
#define PQsetErrorContextVisibility (::qx::Pq().PQsetErrorContextVisibility)
#define PQsetNoticeReceiver (::qx::Pq().PQsetNoticeReceiver)
#define PQsetNoticeProcessor (::qx::Pq().PQsetNoticeProcessor)
#define PQexec (::qx::Pq().PQexec)
#define PQexecParams (::qx::Pq().PQexecParams)
#define PQprepare (::qx::Pq().PQprepare)
#define PQexecPrepared (::qx::Pq().PQexecPrepared)
#define PQsendQuery (::qx::Pq().PQsendQuery)
#define PQsendQueryParams (::qx::Pq().PQsendQueryParams)
#define PQsendPrepare (::qx::Pq().PQsendPrepare)
#define PQsendQueryPrepared (::qx::Pq().PQsendQueryPrepared)
#define PQsetSingleRowMode (::qx::Pq().PQsetSingleRowMode)
#define PQgetResult (::qx::Pq().PQgetResult)
#define PQisBusy (::qx::Pq().PQisBusy)
#define PQconsumeInput (::qx::Pq().PQconsumeInput)
#define PQenterPipelineMode (::qx::Pq().PQenterPipelineMode)
#define PQexitPipelineMode (::qx::Pq().PQexitPipelineMode)
#define PQpipelineSync (::qx::Pq().PQpipelineSync)
#define PQnotifies (::qx::Pq().PQnotifies)
#define PQputCopyData (::qx::Pq().PQputCopyData)
#define PQputCopyEnd (::qx::Pq().PQputCopyEnd)
#define PQgetCopyData (::qx::Pq().PQgetCopyData)
#define PQsetnonblocking (::qx::Pq().PQsetnonblocking)
#define PQisnonblocking (::qx::Pq().PQisnonblocking)
#define PQisthreadsafe (::qx::Pq().PQisthreadsafe)
#define PQping (::qx::Pq().PQping)
#define PQpingParams (::qx::Pq().PQpingParams)
#define PQflush (::qx::Pq().PQflush)
#define PQresultStatus (::qx::Pq().PQresultStatus)
#define PQresStatus (::qx::Pq().PQresStatus)
#define PQresultErrorMessage (::qx::Pq().PQresultErrorMessage)
#define PQresultVerboseErrorMessage (::qx::Pq().PQresultVerboseErrorMessage)
#define PQresultErrorField (::qx::Pq().PQresultErrorField)
#define PQntuples (::qx::Pq().PQntuples)
#define PQnfields (::qx::Pq().PQnfields)
#define PQfname (::qx::Pq().PQfname)
#define PQfnumber (::qx::Pq().PQfnumber)
#define PQftype (::qx::Pq().PQftype)
#define PQcmdStatus (::qx::Pq().PQcmdStatus)
#define PQcmdTuples (::qx::Pq().PQcmdTuples)
#define PQgetvalue (::qx::Pq().PQgetvalue)
#define PQgetlength (::qx::Pq().PQgetlength)
#define PQgetisnull (::qx::Pq().PQgetisnull)
#define PQnparams (::qx::Pq().PQnparams)
#define PQclear (::qx::Pq().PQclear)
#define PQfreemem (::qx::Pq().PQfreemem)
#define PQescapeStringConn (::qx::Pq().PQescapeStringConn)
#define PQescapeLiteral (::qx::Pq().PQescapeLiteral)
#define PQescapeIdentifier (::qx::Pq().PQescapeIdentifier)
#define PQescapeByteaConn (::qx::Pq().PQescapeByteaConn)
#define PQunescapeBytea (::qx::Pq().PQunescapeBytea)
#define PQlibVersion (::qx::Pq().PQlibVersion)
#define PQencryptPasswordConn (::qx::Pq().PQencryptPasswordConn)
#endif  // QX_PQ_TABLE_ONLY
