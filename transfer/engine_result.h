// Engine result codes: every polling engine operation ends with one of these,
// and the control's events hand them to the host unchanged.
#pragma once

#include <cstdint>

namespace orn::engine {

using EngineResult = int32_t;

// Success is a nonzero code, so a result must be compared with kEngineSuccess, never tested as a
// boolean or against 0.
inline constexpr EngineResult kEngineSuccess = 70220000;
inline constexpr EngineResult kEngineGathererUnavailable = 70220001;  // internal only
inline constexpr EngineResult kEngineNoXmlDocument = 70220004;
inline constexpr EngineResult kEngineResponseNotParsed = 70220005;
inline constexpr EngineResult kEngineResponseReadError = 70220006;
inline constexpr EngineResult kEngineOtherError = 70220007;
inline constexpr EngineResult kEngineRequestCopyFileError = 70220009;
// DownloadFile gives this for 500 and any status outside 200, 301, 302, 401 and 404; PostData
// gives it for 500 and any status outside 200, 301, 302 and 401.
inline constexpr EngineResult kEngineBadHttpStatus = 70220010;
inline constexpr EngineResult kEngineInternetError = 70220011;
inline constexpr EngineResult kEnginePostFileError = 70220012;
inline constexpr EngineResult kEnginePostOtherError = 70220013;
inline constexpr EngineResult kEngineDownloadFileError = 70220014;
inline constexpr EngineResult kEngineServerError = 70220015;
inline constexpr EngineResult kEngineNotFound = 70220016;
inline constexpr EngineResult kEngineSoapUnwrapFailed = 70220017;
inline constexpr EngineResult kEngineShuttingDown = 70220018;
inline constexpr EngineResult kEngineNoUrl = 70220019;
inline constexpr EngineResult kEngineNoOutputFile = 70220020;
inline constexpr EngineResult kEngineNotDue = 70220021;
// These two come back through a failure of kind ErrorValue, whose code DownloadClient returns
// unchanged: exhausted credentials after repeated 401 answers, and a body over its size limit or
// one whose write failed.
inline constexpr EngineResult kEngineCredentialsExhausted = 77001000;
inline constexpr EngineResult kEngineBodySaveError = 77001001;

}  // namespace orn::engine
