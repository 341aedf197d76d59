// Our declarations of the Oracle Call Interface calls this driver makes, written from Oracle's
// public OCI documentation (the client library is loaded at run time; no vendor header is used).
// Internal to db/drivers/oci.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"

namespace zarno::db::oci {

// OCI's scalar types.
using ub1 = std::uint8_t;
using ub2 = std::uint16_t;
using ub4 = std::uint32_t;
using sb2 = std::int16_t;
using sb4 = std::int32_t;
using sb8 = std::int64_t;
using sword = int;
using OraText = unsigned char;

// Opaque handles: only their addresses pass between us and the client.
struct OCIEnv;
struct OCIError;
struct OCIServer;
struct OCISvcCtx;
struct OCISession;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIParam;
struct OCISnapshot;

// Return codes.
inline constexpr sword OCI_SUCCESS = 0;
inline constexpr sword OCI_SUCCESS_WITH_INFO = 1;
inline constexpr sword OCI_NO_DATA = 100;
inline constexpr sword OCI_ERROR = -1;
inline constexpr sword OCI_INVALID_HANDLE = -2;
inline constexpr sword OCI_NEED_DATA = 99;
inline constexpr sword OCI_STILL_EXECUTING = -3123;

// Modes.
inline constexpr ub4 OCI_DEFAULT = 0x00;
inline constexpr ub4 OCI_THREADED = 0x01;
inline constexpr ub4 OCI_DESCRIBE_ONLY = 0x10;
inline constexpr ub4 OCI_PARSE_ONLY = 0x100;

// Handle and descriptor types.
inline constexpr ub4 OCI_HTYPE_ENV = 1;
inline constexpr ub4 OCI_HTYPE_ERROR = 2;
inline constexpr ub4 OCI_HTYPE_SVCCTX = 3;
inline constexpr ub4 OCI_HTYPE_STMT = 4;
inline constexpr ub4 OCI_HTYPE_SERVER = 8;
inline constexpr ub4 OCI_HTYPE_SESSION = 9;
inline constexpr ub4 OCI_DTYPE_PARAM = 53;

// Attributes.
inline constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
inline constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
inline constexpr ub4 OCI_ATTR_NAME = 4;
inline constexpr ub4 OCI_ATTR_SERVER = 6;
inline constexpr ub4 OCI_ATTR_SESSION = 7;
inline constexpr ub4 OCI_ATTR_ROW_COUNT = 9;
inline constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;
inline constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
inline constexpr ub4 OCI_ATTR_USERNAME = 22;
inline constexpr ub4 OCI_ATTR_PASSWORD = 23;
inline constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
inline constexpr ub4 OCI_ATTR_CHARSET_FORM = 32;

// Credentials, syntax, fetch orientation, statement types.
inline constexpr ub4 OCI_CRED_RDBMS = 1;
inline constexpr ub4 OCI_NTV_SYNTAX = 1;
inline constexpr ub2 OCI_FETCH_NEXT = 0x02;
inline constexpr ub2 OCI_STMT_SELECT = 1;
inline constexpr ub1 SQLCS_NCHAR = 2;  // national character set (NCHAR, NVARCHAR2, NCLOB)

// Data types: what a column describes as, and what binds and defines pass.
inline constexpr ub2 SQLT_CHR = 1;   // VARCHAR2
inline constexpr ub2 SQLT_NUM = 2;   // NUMBER
inline constexpr ub2 SQLT_INT = 3;   // signed integer
inline constexpr ub2 SQLT_FLT = 4;   // floating point
inline constexpr ub2 SQLT_LNG = 8;   // LONG
inline constexpr ub2 SQLT_RID = 11;  // ROWID
inline constexpr ub2 SQLT_DAT = 12;  // DATE
inline constexpr ub2 SQLT_BFLOAT = 21;
inline constexpr ub2 SQLT_BDOUBLE = 22;
inline constexpr ub2 SQLT_LBI = 24;  // LONG RAW
inline constexpr ub2 SQLT_AFC = 96;  // CHAR
inline constexpr ub2 SQLT_IBFLOAT = 100;
inline constexpr ub2 SQLT_IBDOUBLE = 101;
inline constexpr ub2 SQLT_RDD = 104;  // ROWID descriptor / UROWID
inline constexpr ub2 SQLT_NTY = 108;  // object, collection, XMLType: named types
inline constexpr ub2 SQLT_REF = 110;
inline constexpr ub2 SQLT_CLOB = 112;  // CLOB, and NCLOB with the national character set form
inline constexpr ub2 SQLT_BLOB = 113;
inline constexpr ub2 SQLT_BFILE = 114;
inline constexpr ub2 SQLT_CFILE = 115;
inline constexpr ub2 SQLT_RSET = 116;  // cursor
inline constexpr ub2 SQLT_JSON = 119;
inline constexpr ub2 SQLT_NCO = 122;  // named collection
inline constexpr ub2 SQLT_VEC = 127;  // VECTOR
inline constexpr ub2 SQLT_REC = 250;  // PL/SQL record

// Character set id of AL32UTF8.
inline constexpr ub2 kAl32Utf8 = 873;

using OCIEnvNlsCreateFn = sword (*)(OCIEnv** envhpp, ub4 mode, void* ctxp,
                                    void* (*malocfp)(void* ctxp, std::size_t size),
                                    void* (*ralocfp)(void* ctxp, void* memptr, std::size_t newsize),
                                    void (*mfreefp)(void* ctxp, void* memptr),
                                    std::size_t xtramemsz, void** usrmempp, ub2 charset,
                                    ub2 ncharset);
using OCIHandleAllocFn = sword (*)(const void* parenth, void** hndlpp, ub4 type,
                                   std::size_t xtramem_sz, void** usrmempp);
using OCIHandleFreeFn = sword (*)(void* hndlp, ub4 type);
using OCIDescriptorFreeFn = sword (*)(void* descp, ub4 type);
using OCIServerAttachFn = sword (*)(OCIServer* srvhp, OCIError* errhp, const OraText* dblink,
                                    sb4 dblink_len, ub4 mode);
using OCIServerDetachFn = sword (*)(OCIServer* srvhp, OCIError* errhp, ub4 mode);
using OCISessionBeginFn = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                                    ub4 mode);
using OCISessionEndFn = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
using OCIAttrSetFn = sword (*)(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                               ub4 attrtype, OCIError* errhp);
using OCIAttrGetFn = sword (*)(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                               ub4 attrtype, OCIError* errhp);
using OCIParamGetFn = sword (*)(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                                ub4 pos);
using OCIStmtPrepare2Fn = sword (*)(OCISvcCtx* svchp, OCIStmt** stmthp, OCIError* errhp,
                                    const OraText* stmttext, ub4 stmt_len, const OraText* key,
                                    ub4 keylen, ub4 language, ub4 mode);
using OCIStmtReleaseFn = sword (*)(OCIStmt* stmthp, OCIError* errhp, const OraText* key, ub4 keylen,
                                   ub4 mode);
using OCIBindByName2Fn = sword (*)(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp,
                                   const OraText* placeholder, sb4 placeh_len, void* valuep,
                                   sb8 value_sz, ub2 dty, void* indp, ub4* alenp, ub2* rcodep,
                                   ub4 maxarr_len, ub4* curelep, ub4 mode);
using OCIDefineByPos2Fn = sword (*)(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp,
                                    ub4 position, void* valuep, sb8 value_sz, ub2 dty, void* indp,
                                    ub4* rlenp, ub2* rcodep, ub4 mode);
using OCIStmtExecuteFn = sword (*)(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                   ub4 rowoff, const OCISnapshot* snap_in, OCISnapshot* snap_out,
                                   ub4 mode);
using OCIStmtFetch2Fn = sword (*)(OCIStmt* stmthp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                  sb4 fetchOffset, ub4 mode);
using OCIErrorGetFn = sword (*)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                                OraText* bufp, ub4 bufsiz, ub4 type);
using OCITransCommitFn = sword (*)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
using OCITransRollbackFn = sword (*)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
using OCIBreakFn = sword (*)(void* hndlp, OCIError* errhp);

// The client's functions, resolved by name when the library is loaded.
struct OciFunctions {
  OCIEnvNlsCreateFn OCIEnvNlsCreate = nullptr;
  OCIHandleAllocFn OCIHandleAlloc = nullptr;
  OCIHandleFreeFn OCIHandleFree = nullptr;
  OCIDescriptorFreeFn OCIDescriptorFree = nullptr;
  OCIServerAttachFn OCIServerAttach = nullptr;
  OCIServerDetachFn OCIServerDetach = nullptr;
  OCISessionBeginFn OCISessionBegin = nullptr;
  OCISessionEndFn OCISessionEnd = nullptr;
  OCIAttrSetFn OCIAttrSet = nullptr;
  OCIAttrGetFn OCIAttrGet = nullptr;
  OCIParamGetFn OCIParamGet = nullptr;
  OCIStmtPrepare2Fn OCIStmtPrepare2 = nullptr;
  OCIStmtReleaseFn OCIStmtRelease = nullptr;
  OCIBindByName2Fn OCIBindByName2 = nullptr;
  OCIDefineByPos2Fn OCIDefineByPos2 = nullptr;
  OCIStmtExecuteFn OCIStmtExecute = nullptr;
  OCIStmtFetch2Fn OCIStmtFetch2 = nullptr;
  OCIErrorGetFn OCIErrorGet = nullptr;
  OCITransCommitFn OCITransCommit = nullptr;
  OCITransRollbackFn OCITransRollback = nullptr;
  // Optional (ForEach leaves it out): null where the client lacks it; a running call then
  // cannot be broken.
  OCIBreakFn OCIBreak = nullptr;

  // Calls visit(name, member) for every function above: the one list of what we resolve.
  template <typename Visitor>
  void ForEach(Visitor&& visit) {
#define ZARNO_OCI_FUNCTION(name) visit(#name, name)
    ZARNO_OCI_FUNCTION(OCIEnvNlsCreate);
    ZARNO_OCI_FUNCTION(OCIHandleAlloc);
    ZARNO_OCI_FUNCTION(OCIHandleFree);
    ZARNO_OCI_FUNCTION(OCIDescriptorFree);
    ZARNO_OCI_FUNCTION(OCIServerAttach);
    ZARNO_OCI_FUNCTION(OCIServerDetach);
    ZARNO_OCI_FUNCTION(OCISessionBegin);
    ZARNO_OCI_FUNCTION(OCISessionEnd);
    ZARNO_OCI_FUNCTION(OCIAttrSet);
    ZARNO_OCI_FUNCTION(OCIAttrGet);
    ZARNO_OCI_FUNCTION(OCIParamGet);
    ZARNO_OCI_FUNCTION(OCIStmtPrepare2);
    ZARNO_OCI_FUNCTION(OCIStmtRelease);
    ZARNO_OCI_FUNCTION(OCIBindByName2);
    ZARNO_OCI_FUNCTION(OCIDefineByPos2);
    ZARNO_OCI_FUNCTION(OCIStmtExecute);
    ZARNO_OCI_FUNCTION(OCIStmtFetch2);
    ZARNO_OCI_FUNCTION(OCIErrorGet);
    ZARNO_OCI_FUNCTION(OCITransCommit);
    ZARNO_OCI_FUNCTION(OCITransRollback);
#undef ZARNO_OCI_FUNCTION
  }
};

// A loaded client library with its resolved functions. Stays loaded while any connection
// holds it.
class OciClient {
 public:
  // Loads the first of `candidates` that the loader accepts and resolves every function.
  // Throws EDatabaseError "Initialization error: ..." naming the library or the function
  // that is missing.
  static std::shared_ptr<const OciClient> Load(const std::vector<std::string>& candidates);

  const OciFunctions& Api() const { return functions_; }
  const std::string& Path() const { return library_.Path(); }

 private:
  explicit OciClient(platform::DynamicLibrary library) : library_(std::move(library)) {}

  platform::DynamicLibrary library_;
  OciFunctions functions_;
};

}  // namespace zarno::db::oci
