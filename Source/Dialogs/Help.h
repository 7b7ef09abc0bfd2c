// The Help command of every dialog: find the installed help page, find the web browser that
// opens it, and open it there with a query that names the program, the format and whether the
// import dialog or the Section dialog asked. The two kinds of dialog word their failures
// differently and build the page's path differently; those differences are data.
#pragma once

#include <string>

#include "Common/Windows.h"

struct HelpVariant {
  // The page below the installation folder.
  const wchar_t* page;
  // Adds a '/' after a folder that does not end in a separator before the page is appended.
  bool addSeparator;
  const wchar_t* source;  // the query's last part
  const wchar_t* noFolderText;
  const wchar_t* invalidBrowserText;
  // Names the help file in the "could not be found" message.
  bool namesMissingFile;
  // Around the system's text when the browser does not start: before it, and before the command.
  const wchar_t* launchFailedText;
  const wchar_t* commandLabel;
};

// The import dialogs', with their page written with a backslash.
extern const HelpVariant kImportHelp;
// The import dialogs', with their page written with a forward slash.
extern const HelpVariant kImportHelpForwardSlash;
extern const HelpVariant kSectionHelp;

// The help page's path below the installation folder.
std::wstring HelpFile(const HelpVariant& variant, const std::wstring& folder);
// The browser's parameters: the quoted file URL with the query, every backslash made a '/'
// and the characters that cannot stand in the URL's path written as codes ('#' as %23).
std::wstring HelpCommand(const HelpVariant& variant, const std::wstring& helpFile,
                         const wchar_t* program, const wchar_t* format);
// What the user is told when the shell finds no browser (result at most 32).
std::wstring HelpFindFailureText(const HelpVariant& variant, int result,
                                 const std::wstring& helpFile);

// Runs the command; its message boxes (no caption, stop icon) are owned by the dialog.
void RunHelp(HWND dialog, const HelpVariant& variant, const wchar_t* program,
             const wchar_t* format);
