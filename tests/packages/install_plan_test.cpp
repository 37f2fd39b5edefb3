/*
 * Tests install planning on a small database. PlanInstall places each package after what it
 * requires. It leaves out what the system provides, packages that are not relocatable and binary
 * parts, recording a reason for each. When a request cannot be met, it refuses with a message and
 * an emptied plan. RunFilesProvided is checked against a name lookup. The mid and leaf packages
 * require each other, so planning has to end on a cycle.
 */
#include "packages/core/install_plan.h"

#include <gtest/gtest.h>

#include <set>

using namespace quire::packages;

namespace {

// top requires mid and sys (provided by the system) and infra (not relocatable) and its
// binaries; mid requires leaf, and leaf requires mid back.
const char* kDatabase =
    "name top\nrelocated 1\ndepend mid\ndepend sys\ndepend infra\ndepend top.ARCH\n"
    "runfiles size=1\n RELOC/tex/latex/top/top.sty\n\n"
    "name mid\nrelocated 1\ndepend leaf\nrunfiles size=1\n RELOC/tex/latex/mid/mid.sty\n\n"
    "name leaf\nrelocated 1\ndepend mid\nrunfiles size=2\n RELOC/tex/latex/leaf/leaf.sty\n"
    " RELOC/tlpkg/tlpobj/leaf.tlpobj\n\n"
    "name sys\nrelocated 1\ndepend deep\nrunfiles size=1\n RELOC/tex/latex/sys/sys.sty\n\n"
    "name deep\nrelocated 1\nrunfiles size=1\n RELOC/tex/latex/deep/deep.sty\n\n"
    "name infra\ndepend deep\nrunfiles size=1\n texmf-dist/scripts/infra/infra.pl\n\n"
    "name top.x86_64-linux\nbinfiles arch=x86_64-linux size=1\n bin/x86_64-linux/top\n\n"
    "name broken\nrelocated 1\ndepend nowhere\nrunfiles size=1\n RELOC/tex/latex/b/b.sty\n\n"
    "name uses-broken\nrelocated 1\ndepend broken\nrunfiles size=1\n RELOC/tex/u/u.sty\n";

std::vector<std::string> Names(const InstallPlan& plan) {
    std::vector<std::string> names;
    for (const TlpdbPackage* p : plan.packages)
        names.push_back(p->name);
    return names;
}

// From top, mid leads to leaf, and leaf's requirement on mid is already being planned. So leaf
// comes first, then mid, then top. deep is needed only by sys and infra, which are left out, so it
// is not planned at all.
TEST(InstallPlanTest, RequirementsFirstWithoutWhatTheSystemHasOrCannotTake) {
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.Read(kDatabase, error)) << error;
    const std::set<std::string> system = {"sys"};
    auto provided = [&](const TlpdbPackage& p) { return system.count(p.name) > 0; };
    InstallPlan plan;
    ASSERT_TRUE(PlanInstall(db, "top", provided, plan, error)) << error;
    EXPECT_EQ(Names(plan), (std::vector<std::string>{"leaf", "mid", "top"}));
    // Reasons follow top's depend lines in order, each as name, colon and reason.
    EXPECT_EQ(plan.leftOut, (std::vector<std::string>{"sys: provided by the installed TeX Live",
                                                      "infra: not relocatable",
                                                      "top.ARCH: binaries are not installed"}));

    // Reusing the plan shows it is reset: the second result holds only mid and leaf. A null
    // provided callback is accepted.
    ASSERT_TRUE(PlanInstall(db, "leaf", nullptr, plan, error)) << error;
    EXPECT_EQ(Names(plan), (std::vector<std::string>{"mid", "leaf"}));
}

TEST(InstallPlanTest, WhatCannotBeInstalledIsRefused) {
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.Read(kDatabase, error)) << error;
    auto sys = [](const TlpdbPackage& p) { return p.name == "sys"; };
    struct Case {
        std::string name, message;
    };
    // Names are matched exactly, so Top is not top. A request is refused when it names a
    // binary-only, non-relocatable or system-provided package, or when its requirements reach a
    // name missing from the database.
    for (const Case& c : std::vector<Case>{
             {"none", "the package repository has no package none"},
             {"Top", "has no package Top"},
             {"top.x86_64-linux", "holds only binaries"},
             {"infra", "cannot be installed in a user's tree"},
             {"sys", "already provided by the installed TeX Live"},
             {"uses-broken", "broken requires nowhere, which the package repository does not have"},
         }) {
        InstallPlan plan;
        // A null entry is planted so the check below shows that a refused request clears the plan.
        plan.packages.push_back(nullptr);
        EXPECT_FALSE(PlanInstall(db, c.name, sys, plan, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(plan.packages.empty()) << c.name;
    }
}

TEST(InstallPlanTest, RunFilesProvidedLooksAtEveryRunFileByName) {
    Tlpdb db;
    std::string error;
    ASSERT_TRUE(db.Read(kDatabase, error)) << error;
    std::set<std::string> found = {"leaf.sty"};
    auto lookup = [&](std::string_view name) { return found.count(std::string(name)) > 0; };
    EXPECT_TRUE(RunFilesProvided(*db.Find("leaf"), lookup));  // the tlpobj does not count
    EXPECT_FALSE(RunFilesProvided(*db.Find("mid"), lookup));
    EXPECT_FALSE(RunFilesProvided(*db.Find("top.x86_64-linux"), lookup));  // no run files
    found.insert("infra.pl");
    // infra's file lies outside RELOC and is still matched by its bare name.
    EXPECT_TRUE(RunFilesProvided(*db.Find("infra"), lookup));
}

}  // namespace
