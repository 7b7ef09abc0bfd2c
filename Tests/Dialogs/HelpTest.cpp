/*
 * Checks Help from the inside out: first the functions that build the page's path, the browser's
 * command and the failure texts, then the Help buttons of an import dialog and the Section dialog,
 * and last the failures. HelpFixture registers a recording program for .html pages, so the tests
 * read the command line it was started with. The installation path is a value under
 * HKEY_LOCAL_MACHINE that the tests share, so they need the right to write there and must not run
 * side by side.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "Common/Shell.h"
#include "Dialogs/Help.h"
#include "Dialogs/SectionDialog.h"
#include "Host/DialogDriver.h"
#include "Tests/Dialogs/HelpFixture.h"
#include "Tests/Dialogs/TestImportDialog.h"

TEST_CASE("the help page's path and the browser's command, by variant") {
  struct Case {
    const HelpVariant* variant;
    const wchar_t* folder;
    const wchar_t* file;
    const wchar_t* command;
  };
  // The variants join folder and page differently. After a folder that ends in a backslash,
  // kImportHelp adds no separator, while kSectionHelp adds one anyway and gives "App\\Help" with
  // two. An empty folder leaves the path starting with a slash, hence three slashes in the URL.
  // The command turns each backslash of the path into a slash.
  const std::vector<Case> cases = {
      {&kImportHelpForwardSlash, L"C:\\App", L"C:\\App/Help/Help.html",
       L"\"file://C:/App/Help/Help.html?program=Excel,format=ABF,source=Import\""},
      {&kImportHelp, L"C:\\App\\", L"C:\\App\\Help\\Help.html",
       L"\"file://C:/App/Help/Help.html?program=Excel,format=ABF,source=Import\""},
      {&kImportHelp, L"", L"/Help\\Help.html",
       L"\"file:///Help/Help.html?program=Excel,format=ABF,source=Import\""},
      {&kSectionHelp, L"C:\\App\\", L"C:\\App\\\\Help\\Help.html",
       L"\"file://C:/App//Help/Help.html?program=Excel,format=ABF,source=Section\""},
      // What a URL's path cannot hold is written as codes; what it can, and letters beyond
      // ASCII, stand as they are.
      {&kImportHelp, L"D:\\Lab #2 %\"q\"", L"D:\\Lab #2 %\"q\"/Help\\Help.html",
       L"\"file://D:/Lab%20%232%20%25%22q%22/Help/Help.html?program=Excel,format=ABF,"
       L"source=Import\""},
      {&kImportHelp, L"E:\\R\u00E9sultats (v1.2)_~'&=+;@",
       L"E:\\R\u00E9sultats (v1.2)_~'&=+;@/Help\\Help.html",
       L"\"file://E:/R\u00E9sultats%20(v1.2)_~'&=+;@/Help/Help.html?program=Excel,format=ABF,"
       L"source=Import\""},
  };
  for (const Case& c : cases) {
    const std::wstring file = HelpFile(*c.variant, c.folder);
    CHECK(file == c.file);
    // The query parts come in with their trailing commas, and the variant adds the source at the
    // end. A quote in the folder must become %22, because a bare one would end the quoted
    // argument.
    CHECK(HelpCommand(*c.variant, file, L"program=Excel,", L"format=ABF,") == c.command);
  }
  // The numbers are results of FindExecutable, where 32 or less means failure: 0 is lack of
  // memory, 2 a missing file, 11 an invalid program and 31 no associated program. Only the import
  // variant names the file in its text for 2.
  CHECK(HelpFindFailureText(kImportHelp, 0, L"x") == L"Out of memory.");
  CHECK(HelpFindFailureText(kSectionHelp, 31, L"x") == L"No default Web browser found.");
  CHECK(HelpFindFailureText(kImportHelp, 11, L"x") == L"The default Web browser is invalid.");
  CHECK(HelpFindFailureText(kSectionHelp, 11, L"x") == L"Invalid default Web browser found.");
  CHECK(HelpFindFailureText(kImportHelp, 2, L"C:\\H.html") ==
        L"The help file C:\\H.html could not be found. You may need to reinstall Tarnivelle.");
  CHECK(HelpFindFailureText(kSectionHelp, 2, L"C:\\H.html") ==
        L"The help file could not be found.");
}

TEST_CASE("Help opens the installed page in the browser with the dialog's query") {
  // Declared before the dialogs, so it is destroyed after them and then restores the .html
  // registration. Each subcase runs with a fixture of its own.
  HelpFixture fixture;
  SUBCASE("from an import dialog") {
    ImportSection section;
    TestImportDialog dialog({{{1.0, 2.0}}}, section);
    DialogDriver driver;
    // Help leaves the dialog open, so the script needs a cancel to let Run return.
    driver.Click(IDC_TEST_IMPORT_HELP).Click(IDCANCEL);
    dialog.Run();
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    const std::wstring command = fixture.RecordedCommand();
    CAPTURE(std::string(command.begin(), command.end()));
    // Only the end is compared, because the command line begins with the recording program's own
    // path. UrlFolder holds the folder's blank, '#' and '%' already written as codes.
    CHECK(EndsWith(command, L" \"file://" + fixture.UrlFolder() +
                                L"/Help/Help.html?program=Excel,format=Test,source=Import\""));
  }
  SUBCASE("from the Section dialog") {
    SectionRequest request;
    request.module = GetModuleHandleW(nullptr);
    request.sampleCount = 10;
    request.sampleInterval = 1.0;
    request.formatText = L"format=Korvane,";
    request.programText = L"program=Excel,";
    DialogDriver driver;
    driver.Click(kSectionHelpButton).Click(kSectionCancel);
    SectionDialog(&request);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    const std::wstring command = fixture.RecordedCommand();
    CAPTURE(std::string(command.begin(), command.end()));
    CHECK(EndsWith(command, L" \"file://" + fixture.UrlFolder() +
                                L"/Help/Help.html?program=Excel,format=Korvane,source=Section\""));
  }
}

TEST_CASE("Help tells the user what is missing") {
  struct Case {
    bool installed;
    const wchar_t* importText;
    const wchar_t* sectionText;
  };
  // The first case needs the value to be absent, whatever an earlier run left behind.
  RemoveInstallPath();
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // A folder without the help page below it.
  const std::wstring empty = std::wstring(temp) + L"tvx-no-help";
  CreateDirectoryW(empty.c_str(), nullptr);
  // The second case keeps a pointer into this string, so it must live, unchanged, as long as the
  // cases do.
  const std::wstring missing = L"The help file " + empty +
                               L"/Help/Help.html could not be found. You may need to reinstall "
                               L"Tarnivelle.";
  const std::vector<Case> cases = {
      {false,
       L"The location of the Tarnivelle help could not be found. You may need to reinstall "
       L"Tarnivelle.",
       L"The help file could not be found."},
      {true, missing.c_str(), L"The help file could not be found."},
  };
  // The order matters: once SetInstallPath has run, the value stays until the end of the test, so
  // the case without an installation has to come first.
  for (const Case& c : cases) {
    if (c.installed) SetInstallPath(empty);
    ImportSection section;
    TestImportDialog dialog({{{1.0, 2.0}}}, section);
    SectionRequest request;
    request.module = GetModuleHandleW(nullptr);
    request.sampleInterval = 1.0;
    DialogDriver driver;
    driver.Click(IDC_TEST_IMPORT_HELP).AnswerMessageBox().Click(IDCANCEL);
    dialog.Run();
    DialogDriver section_driver;
    section_driver.Click(kSectionHelpButton).AnswerMessageBox().Click(kSectionCancel);
    SectionDialog(&request);
    CHECK_MESSAGE(driver.Succeeded(), driver.FailureText());
    CHECK_MESSAGE(section_driver.Succeeded(), section_driver.FailureText());
    // Both drivers are still alive here, and each holds just the box of its own dialog.
    REQUIRE(driver.MessageBoxes().size() == 1);
    REQUIRE(section_driver.MessageBoxes().size() == 1);
    CHECK(driver.MessageBoxes()[0].text == c.importText);
    CHECK(driver.MessageBoxes()[0].caption == L"Error");  // the system's default caption
    CHECK(section_driver.MessageBoxes()[0].text == c.sectionText);
  }
  RemoveInstallPath();
  RemoveDirectoryW(empty.c_str());
}

TEST_CASE("a launch that fails comes back as the system's error code") {
  // The two functions report differently: for ShellOpen any value but 0 is an error, while
  // ShellFindProgram fails with a value up to 32.
  CHECK(ShellOpen(L"Z:\\no\\such\\program.exe", L"") != 0);
  wchar_t program[260];
  CHECK(ShellFindProgram(L"Z:\\no\\such\\page.html", L"Z:\\no", program, 260) <= 32);
}
