// The status model's words in Spanish: every text it composes for the setup
// steps and the build, over the reports that give each of them, has its
// catalogue rows.
#include "fixtures/spanish_check.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "screens/status.h"
#include "tests/screens/reports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using launcher::App;
using launcher::Json;
using spanishcheck::expectSpanish;

// Each text goes to expectSpanish with a label that names the case. The one App is changed in
// place from block to block, so the order matters: reports first, then no report, then a task,
// then the disc.
TEST(SpanishStatusModel, StepTexts) {
    App app;
    for (const char* report : {screentest::kReady, screentest::kWarnings, screentest::kOneWarning,
                               screentest::kOldCpuWarnings, screentest::kBare}) {
        app.doctor = Json::parse(report);
        app.doctorDone = true;
        for (int step = 0; step < 4; ++step)
            expectSpanish(screens::stepText(app, step), screens::stepName(step));
    }
    // doctorDone is still true from the loop above, so an empty report reads as a failed check.
    // Clearing the flag next turns the same empty report into no result yet.
    app.doctor = Json();  // the check failed
    expectSpanish(screens::folderStepText(app), "failed check");
    app.doctorDone = false;
    expectSpanish(screens::folderStepText(app), "no result");
    for (const char* task : {"tools", "build"}) {
        app.task = std::make_unique<launcher::Task>();
        app.task->kind = task;
        // A tools task speaks through step 2 and a build task through step 3.
        expectSpanish(screens::stepText(app, std::string(task) == "tools" ? 2 : 3), task);
    }
    // The task goes first, so the disc texts are read with nothing running.
    app.task.reset();
    expectSpanish(screens::discStepText(app), "no disc");
    app.discChecked = true;
    for (const char* code : {"ok", "not_found", "not_iso", "other_release"}) {
        app.disc.ok = std::string(code) == "ok";
        app.disc.code = code;
        expectSpanish(screens::discStepText(app), code);
    }
    for (int step = 0; step < 4; ++step) expectSpanish(screens::stepName(step), "step name");
}

// The rail shows each word under its step's name, so a word agrees with
// that name: la carpeta, el disco, las herramientas, el juego.
TEST(SpanishStatusModel, EachStepsWordsAgreeWithItsName) {
    // One row for each word whose gender or number has to fit the step's name, as "Listas" fits
    // las herramientas.
    struct Case {
        const char* report;  // null: the disc step, verified
        int step;
        const char* spanish;
    } cases[] = {
        {screentest::kReady, 0, "50 GB libres"},
        {nullptr, 1, "EE. UU., verificado"},
        {screentest::kReady, 2, "Listas"},
        {screentest::kWarnings, 2, "Falta Git"},
        {screentest::kBare, 2, "Sin instalar"},
        {screentest::kOldCpu, 2, "Procesador demasiado antiguo"},
        {screentest::kReady, 3, "Compilado y al día"},
        {screentest::kOneWarning, 3, "Desactualizado"},
        {screentest::kBare, 3, "Aún sin compilar"},
    };
    for (const Case& c : cases) {
        App app;
        app.doctorDone = true;
        // The disc row has no report of its own, so it borrows the ready one and parse never gets
        // a null pointer.
        app.doctor = Json::parse(c.report ? c.report : screentest::kReady);
        app.discChecked = app.disc.ok = c.report == nullptr;
        i18n::setLanguage(i18n::Spanish);
        EXPECT_EQ(i18n::translate(screens::stepText(app, c.step)), c.spanish)
            << i18n::translate(screens::stepName(c.step));
    }
}

TEST(SpanishStatusModel, BuildInfo) {
    App app;
    const std::int64_t now = 1'800'000'000;
    // One age for each wording: just now, 10 minutes, 1 hour, 5 hours, yesterday (90000 s is just
    // over a day) and 4 days (400000 / 86400 = 4.6).
    const double ages[] = {10, 600, 4000, 20000, 90000, 400000};
    const char* const opts[] = {"lto", "none", "pgo", "ThinLTO - x", "default"};
    for (double age : ages) {
        for (const char* opt : opts) {
            // to_string writes the double with six decimals, so an age of 600 gives
            // "time":1799999400.000000, which is still a valid JSON number.
            app.doctor = Json::parse(std::string(R"({"build":{"info":{"opt":")") + opt +
                                     R"(","time":)" + std::to_string(double(now) - age) + "}}}");
            expectSpanish(screens::buildInfoTextAt(app, now), opt);
        }
    }
}

}  // namespace
