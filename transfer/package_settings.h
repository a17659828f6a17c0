// Deployment settings of package handling, under SOFTWARE\ORN\Messaging of
// the machine hive (string values):
//   "PublisherKeys"        PEM public key files of trusted publishers, ";"-separated
//   "TrustTransport"       "1": an https download needs no signature
//   "MaxPackageBytes"      most bytes one package may unpack to (default 1 GiB)
//   "MaxCompressionRatio"  most unpacked bytes per package byte (default 200)
#pragma once

#include "transfer/package_archive.h"
#include "transfer/package_signature.h"

namespace orn::transfer {

PackageTrust ReadPackageTrust();
ArchiveLimits ReadArchiveLimits();

}  // namespace orn::transfer
