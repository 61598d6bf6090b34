// Runs the tests with umockdev's preload library in place, so libusb sees the
// simulated devices: the binary starts itself again with it when it is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  const char* preload = std::getenv("LD_PRELOAD");
  if (!listing && (!preload || !std::strstr(preload, "libumockdev-preload"))) {
    std::string value = "libumockdev-preload.so.0";
    if (preload && *preload) value += std::string(":") + preload;
    setenv("LD_PRELOAD", value.c_str(), 1);
    // Test beds live in the build tree, so a crashed test leaves nothing in /tmp.
    std::error_code ec;
    std::filesystem::create_directories(QX_USB_TEST_TMPDIR, ec);
    setenv("TMPDIR", QX_USB_TEST_TMPDIR, 1);
    execv("/proc/self/exe", argv);
    std::perror("qx_usb_tests: cannot restart with umockdev's preload library");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
