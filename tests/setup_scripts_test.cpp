// SPDX-License-Identifier: GPL-2.0-or-later
// scripts/setup and scripts/run, run on a copy of the scripts with stand-ins for dpkg-query,
// apt-get, cmake and nproc that record their calls: which packages are installed, what is
// built, the one progress line on standard error, silence when all is up to date, and the
// log on a failure.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "tool_runner.hpp"

namespace {

namespace fs = std::filesystem;

void writeProgram(const fs::path& path, const std::string& text) {
    writeFile(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

// Stand-ins that append their command lines to $STUBS/calls. dpkg-query finds the packages
// listed in $STUBS/installed; apt-get install fails when $STUBS/apt-fails exists; cmake makes
// the cache when it configures, and when it builds prints $STUBS/build-output and ends with
// the status in $STUBS/build-status.
const char* const kDpkgQuery = R"sh(#!/bin/sh
for package; do :; done
grep -qx "$package" "$STUBS/installed" || exit 1
printf 'install ok installed'
)sh";
const char* const kAptGet = R"sh(#!/bin/sh
echo "apt-get $*" >>"$STUBS/calls"
if [ "$1" = install ] && [ -e "$STUBS/apt-fails" ]; then
  echo 'E: Unable to locate package'
  exit 100
fi
)sh";
const char* const kCMake = R"sh(#!/bin/sh
echo "cmake $*" >>"$STUBS/calls"
if [ "$1" = --build ]; then
  cat "$STUBS/build-output"
  exit "$(cat "$STUBS/build-status")"
fi
touch "$4/CMakeCache.txt"
echo '-- Build files have been written'
)sh";

// A scratch checkout holding the script under test, and a folder of stand-in programs that
// come first on PATH.
struct ScriptBench {
    ScratchFolder folder;
    fs::path checkout = folder / "checkout";
    fs::path stubs = folder / "stubs";

    explicit ScriptBench(const std::string& script) {
        fs::create_directories(checkout / "scripts");
        fs::create_directories(stubs);
        fs::copy_file(fs::path(IMGMETA_SOURCE_DIR) / "scripts" / script,
                      checkout / "scripts" / script);
        writeProgram(stubs / "dpkg-query", kDpkgQuery);
        writeProgram(stubs / "apt-get", kAptGet);
        writeProgram(stubs / "cmake", kCMake);
        writeProgram(stubs / "nproc", "#!/bin/sh\necho 2\n");
        writeFile(stubs / "calls", "");
        writeFile(stubs / "installed", "");
        writeFile(stubs / "build-output", "");
        writeFile(stubs / "build-status", "0\n");
    }

    ProgramRun run(const std::string& script, const std::vector<std::string>& arguments,
                   const std::string& extraPackages = "") {
        std::vector<std::string> command{"/usr/bin/env",
                                         "PATH=" + stubs.string() + ":/usr/bin:/bin",
                                         "STUBS=" + stubs.string(),
                                         "IMGMETA_EXTRA_PACKAGES=" + extraPackages,
                                         "bash",
                                         (checkout / "scripts" / script).string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runProgram(command, "/dev/null");
    }

    std::string calls() const { return readFile(stubs / "calls"); }
};

const std::string kBasePackages =
    "g++\ncmake\nmake\npkg-config\nlibexiv2-dev\nlibexpat1-dev\nlibjxl-dev\nliblcms2-dev\nlibsqlite3-dev\nzlib1g-dev\n";
const std::string kTestPackages = "libgtest-dev\nlibheif-dev\nsqlite3\nparallel\n";
const std::string kBuiltTargets = "[ 80%] Built target imgmeta_core\n[100%] Built target imgmeta\n";
const std::string kCompiles =
    "[ 40%] Building CXX object CMakeFiles/imgmeta.dir/src/report/main.cpp.o\n"
    "[ 60%] Linking CXX executable imgmeta\n";
const std::string kNinjaCompiles =
    "[1/2] Building CXX object CMakeFiles/imgmeta.dir/src/report/main.cpp.o\n"
    "[2/2] Linking CXX executable imgmeta\n";

struct SetupCase {
    const char* name;
    std::vector<std::string> arguments; // of scripts/setup
    std::string installed;              // the packages dpkg-query finds, one a line
    std::string extraPackages;          // IMGMETA_EXTRA_PACKAGES
    bool configured;                    // the folder has a CMake cache already
    std::string buildOutput;
    int buildStatus;
    bool aptFails;
    int status;
    std::string err;
    std::string calls; // of apt-get and cmake, in order
};

void PrintTo(const SetupCase& c, std::ostream* out) {
    *out << c.name;
}

class SetupTable : public testing::TestWithParam<SetupCase> {};

TEST_P(SetupTable, InstallsBuildsAndSaysSoInOneLine) {
    const SetupCase& c = GetParam();
    ScriptBench bench("setup");
    writeFile(bench.stubs / "installed", c.installed);
    writeFile(bench.stubs / "build-output", c.buildOutput);
    writeFile(bench.stubs / "build-status", std::to_string(c.buildStatus) + "\n");
    if (c.aptFails) writeFile(bench.stubs / "apt-fails", "");
    if (c.configured) {
        fs::create_directories(bench.checkout / "build");
        writeFile(bench.checkout / "build" / "CMakeCache.txt", "");
    }
    const ProgramRun run = bench.run("setup", c.arguments, c.extraPackages);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(bench.calls(), c.calls);
}

const std::string kConfigure = "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release\n";
const std::string kBuild = "cmake --build build -j2\n";
const std::string kConfigureToolOnly =
    "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DIMGMETA_TESTS=OFF\n";
const std::string kBuildToolOnly = "cmake --build build -j2 --target imgmeta\n";
const std::string kConfigured = "-- Build files have been written\n";

INSTANTIATE_TEST_SUITE_P(
    Script, SetupTable,
    testing::Values(
        SetupCase{"UpToDateIsSilent",
                  {"build"},
                  kBasePackages + kTestPackages,
                  "",
                  true,
                  kBuiltTargets,
                  0,
                  false,
                  0,
                  "",
                  kConfigure + kBuild},
        SetupCase{"ChangesAreAnnouncedOnce",
                  {"build"},
                  kBasePackages + kTestPackages,
                  "",
                  true,
                  kCompiles + kBuiltTargets,
                  0,
                  false,
                  0,
                  "imgmeta: building the changes in build…\n",
                  kConfigure + kBuild},
        SetupCase{"NinjaProgressCountsAsWork",
                  {"build"},
                  kBasePackages + kTestPackages,
                  "",
                  true,
                  kNinjaCompiles,
                  0,
                  false,
                  0,
                  "imgmeta: building the changes in build…\n",
                  kConfigure + kBuild},
        SetupCase{
            "NewFolderIsAnnouncedBeforeConfiguring",
            {"build"},
            kBasePackages + kTestPackages,
            "",
            false,
            kCompiles + kBuiltTargets,
            0,
            false,
            0,
            "imgmeta: configuring and building in build (the first build takes a few minutes)…\n",
            kConfigure + kBuild},
        SetupCase{"ToolAloneNeedsNoTestPackage",
                  {"--target", "imgmeta", "build", "-DIMGMETA_TESTS=OFF"},
                  "g++\ncmake\nmake\npkg-config\n",
                  "",
                  false,
                  kCompiles,
                  0,
                  false,
                  0,
                  "imgmeta: installing libexiv2-dev libexpat1-dev libjxl-dev liblcms2-dev libsqlite3-dev "
                  "zlib1g-dev and building in build (the first build takes about a minute)…\n",
                  "apt-get update -qq\napt-get install -y -qq --no-install-recommends libexiv2-dev "
                  "libexpat1-dev libjxl-dev liblcms2-dev libsqlite3-dev zlib1g-dev\n" +
                      kConfigureToolOnly + kBuildToolOnly},
        SetupCase{
            "TestsNeedTheTestPackage",
            {"build"},
            kBasePackages,
            "",
            true,
            kBuiltTargets,
            0,
            false,
            0,
            "imgmeta: installing libgtest-dev libheif-dev sqlite3 parallel and building in build (the "
            "first build takes a few minutes)…\n",
            "apt-get update -qq\napt-get install -y -qq --no-install-recommends libgtest-dev "
            "libheif-dev sqlite3 parallel\n" +
                kConfigure + kBuild},
        SetupCase{"ExtraPackagesAreInstalledToo",
                  {"build"},
                  kBasePackages + kTestPackages + "file\n",
                  "dpkg-dev  file lintian",
                  true,
                  kBuiltTargets,
                  0,
                  false,
                  0,
                  "imgmeta: installing dpkg-dev lintian and building in build (the first build "
                  "takes a few "
                  "minutes)…\n",
                  "apt-get update -qq\napt-get install -y -qq --no-install-recommends dpkg-dev "
                  "lintian\n" +
                      kConfigure + kBuild},
        SetupCase{"FailedBuildShowsTheLog",
                  {"build"},
                  kBasePackages + kTestPackages,
                  "",
                  true,
                  kCompiles + "main.cpp:1: error: expected ';'\n",
                  2,
                  false,
                  1,
                  "imgmeta: building the changes in build…\n" + kConfigured + kCompiles +
                      "main.cpp:1: error: expected ';'\n",
                  kConfigure + kBuild},
        SetupCase{
            "FailedInstallShowsTheLogAndBuildsNothing",
            {"build"},
            kBasePackages,
            "",
            true,
            "",
            0,
            true,
            1,
            "imgmeta: installing libgtest-dev libheif-dev sqlite3 parallel and building in build (the "
            "first build takes a few minutes)…\nE: Unable to locate package\n",
            "apt-get update -qq\napt-get install -y -qq --no-install-recommends libgtest-dev "
            "libheif-dev sqlite3 parallel\n"}),
    [](const testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

struct RunCase {
    const char* name;
    int setupStatus;
    std::vector<std::string> arguments;
    int status;
    std::string out;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class RunTable : public testing::TestWithParam<RunCase> {};

// scripts/run has setup build the two programs and their manual pages alone, without the
// tests (so that cmake --install finds all it installs), then hands every argument
// to it unchanged; when the build fails, nothing runs.
TEST_P(RunTable, BuildsTheToolAloneThenRunsIt) {
    const RunCase& c = GetParam();
    ScriptBench bench("run");
    const std::string setup = "#!/bin/sh\necho \"setup $*\" >>\"$STUBS/calls\"\nexit ";
    writeProgram(bench.checkout / "scripts" / "setup",
                 setup + std::to_string(c.setupStatus) + "\n");
    fs::create_directories(bench.checkout / "build-run");
    writeProgram(bench.checkout / "build-run" / "imgmeta",
                 "#!/bin/sh\nfor argument; do echo \"[$argument]\"; done\n");

    const ProgramRun run = bench.run("run", c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(bench.calls(), "setup --target imgmeta --target imgmeta-batch --target imgmeta_compressed_files "
                             "build-run -DIMGMETA_TESTS=OFF\n");
}

INSTANTIATE_TEST_SUITE_P(
    Script, RunTable,
    testing::Values(
        RunCase{"PassesTheArgumentOn", 0, {"photo one.jpg"}, 0, "[photo one.jpg]\n"},
        RunCase{
            "PassesOptionLikeAndEmptyArgumentsOn", 0, {"-x", "", "a\tb"}, 0, "[-x]\n[]\n[a\tb]\n"},
        RunCase{"FailedBuildRunsNothing", 1, {"photo.jpg"}, 1, ""}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

} // namespace
