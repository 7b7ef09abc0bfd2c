#include "Dialogs/Help.h"

#include <string_view>

#include "Common/Settings.h"
#include "Common/Shell.h"
#include "Common/SystemText.h"

namespace {

constexpr int kPathSize = 260;
constexpr int kSystemTextSize = 256;
// Results of the shell's search for a document's program.
constexpr int kFindOutOfMemory = 0;
constexpr int kFindBadFormat = 11;
constexpr int kFindNoAssociation = 31;
constexpr int kFindSucceeded = 32;  // results above it are success

void ShowHelpError(HWND dialog, const std::wstring& text) {
  MessageBoxW(dialog, text.c_str(), nullptr, MB_ICONHAND);
}

}  // namespace

const HelpVariant kImportHelp = {
    .page = L"Help\\Help.html",
    .addSeparator = true,
    .source = L"source=Import",
    .noFolderText =
        L"The location of the Tarnivelle help could not be found. You may need to "
        L"reinstall Tarnivelle.",
    .invalidBrowserText = L"The default Web browser is invalid.",
    .namesMissingFile = true,
    .launchFailedText = L"An error occurred launching the Web browser.\n",
    .commandLabel = L"\nCommand: ",
};

const HelpVariant kImportHelpForwardSlash = [] {
  HelpVariant variant = kImportHelp;
  variant.page = L"Help/Help.html";
  return variant;
}();

const HelpVariant kSectionHelp = {
    .page = L"\\Help\\Help.html",
    .addSeparator = false,
    .source = L"source=Section",
    .noFolderText = L"The help file could not be found.",
    .invalidBrowserText = L"Invalid default Web browser found.",
    .namesMissingFile = false,
    .launchFailedText = L"",
    .commandLabel = L"\n",
};

std::wstring HelpFile(const HelpVariant& variant, const std::wstring& folder) {
  std::wstring file = folder;
  if (variant.addSeparator && (file.empty() || (file.back() != L'\\' && file.back() != L'/'))) {
    file += L'/';
  }
  return file + variant.page;
}

// Whether a character stands for itself in the path of a URL. The others are written as '%'
// and two hexadecimal digits: a '#' or '?' of a folder's name would otherwise end the path,
// and a '%' would be read as the start of such a code. Letters beyond ASCII are kept as they
// are, as browsers take them in a file's URL.
static bool StandsInUrlPath(wchar_t c) {
  if (c > 0x7F) return true;
  if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) {
    return true;
  }
  return std::wstring_view(L"-._~!$&'()*+,;=:@/").find(c) != std::wstring_view::npos;
}

static std::wstring UrlPath(const std::wstring& file) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring path;
  for (wchar_t c : file) {
    if (c == L'\\') c = L'/';
    if (StandsInUrlPath(c)) {
      path += c;
    } else {
      path += L'%';
      path += kHex[(c >> 4) & 0xF];
      path += kHex[c & 0xF];
    }
  }
  return path;
}

std::wstring HelpCommand(const HelpVariant& variant, const std::wstring& helpFile,
                         const wchar_t* program, const wchar_t* format) {
  std::wstring command =
      L"\"file://" + UrlPath(helpFile) + L"?" + program + format + variant.source + L"\"";
  for (wchar_t& c : command) {
    if (c == L'\\') c = L'/';
  }
  return command;
}

std::wstring HelpFindFailureText(const HelpVariant& variant, int result,
                                 const std::wstring& helpFile) {
  switch (result) {
    case kFindOutOfMemory: return L"Out of memory.";
    case kFindNoAssociation: return L"No default Web browser found.";
    case kFindBadFormat: return variant.invalidBrowserText;
  }
  if (!variant.namesMissingFile) return L"The help file could not be found.";
  return L"The help file " + helpFile +
         L" could not be found. You may need to reinstall Tarnivelle.";
}

void RunHelp(HWND dialog, const HelpVariant& variant, const wchar_t* program,
             const wchar_t* format) {
  wchar_t folder[kPathSize];
  if (!ReadInstallPath(folder, kPathSize)) {
    ShowHelpError(dialog, variant.noFolderText);
    return;
  }
  const std::wstring helpFile = HelpFile(variant, folder);
  wchar_t browser[kPathSize];
  const int found = ShellFindProgram(helpFile.c_str(), folder, browser, kPathSize);
  if (found <= kFindSucceeded) {
    ShowHelpError(dialog, HelpFindFailureText(variant, found, helpFile));
    return;
  }
  const std::wstring command = HelpCommand(variant, helpFile, program, format);
  const SystemError code = ShellOpen(browser, command.c_str());
  if (code == 0) return;
  wchar_t reason[kSystemTextSize];
  SystemErrorText(code, reason, kSystemTextSize);
  ShowHelpError(dialog,
                variant.launchFailedText + std::wstring(reason) + variant.commandLabel + command);
}
