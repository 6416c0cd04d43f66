// The device descriptor from the system's identity files.
#include "api/device_descriptor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvalin;
using namespace corvalin::api;

namespace {

class DeviceDescriptorTest : public ::testing::Test {
protected:
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("descriptor-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    DeviceDescriptorSources write(const std::string& osRelease, const std::string& machineId) {
        std::ofstream(folder / "os-release") << osRelease;
        std::ofstream(folder / "machine-id") << machineId;
        return {(folder / "os-release").string(), (folder / "machine-id").string()};
    }
};

TEST_F(DeviceDescriptorTest, NamesTheSystemAndHidesTheMachineId) {
    const auto sources =
        write("NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
              "4a1b2c3d4e5f60718293a4b5c6d7e8f9\n");
    const Json descriptor = deviceDescriptor(sources);
    EXPECT_EQ(descriptor.dump().find("\"name\""), 1u); // members in order name, serial, system
    EXPECT_EQ(descriptor["name"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(descriptor["system"], "linux 12");
    const std::string serial = descriptor["serial"];
    EXPECT_EQ(serial.size(), 32u);
    EXPECT_EQ(serial.find("4a1b2c3d"), std::string::npos);
    EXPECT_EQ(deviceDescriptor(sources)["serial"], serial); // stable
}

TEST_F(DeviceDescriptorTest, MissingPartsAreEmptyAndNothingReadableIsUnknown) {
    const auto partial = write("ID=custom\n", "");
    const Json descriptor = deviceDescriptor(partial);
    EXPECT_EQ(descriptor, (Json{{"name", ""}, {"serial", ""}, {"system", "linux "}}));
    const Json unknown =
        deviceDescriptor({(folder / "none").string(), (folder / "none2").string()});
    EXPECT_EQ(unknown,
              (Json{{"name", "Unknown Device"}, {"serial", "unknown"}, {"system", "unknown"}}));
}

} // namespace
