// A service's virtual account is given folders by its SID before Windows
// would look its name up: the SID must be the one Windows derives.
#include <gtest/gtest.h>

#include "platform/ServiceSid.h"

namespace qx {
namespace {

// `sc showsid TrustedInstaller` on any Windows.
constexpr const char* kTrustedInstallerSid = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

TEST(ServiceAccountSid, IsTheOneWindowsDerivesWhateverTheCase) {
  EXPECT_EQ(ServiceAccountSid("TrustedInstaller"), kTrustedInstallerSid);
  EXPECT_EQ(ServiceAccountSid("TRUSTEDINSTALLER"), kTrustedInstallerSid);
  EXPECT_NE(ServiceAccountSid("qxprog-station-a"), ServiceAccountSid("qxprog-station-b"));
}

}  // namespace
}  // namespace qx
