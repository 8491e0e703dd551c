// How the device's name reaches the status line: the conversion to the
// ANSI code page, where it ends, and what is shown when GetName fails or
// the conversion does.
#include "CallLog.h"
#include "DialogDriving.h"
#include "ExpectedCalls.h"
#include "MessageBoxProbe.h"
#include "PlatformSpies.h"

#include "resource.h"

#include <functional>
#include <optional>

namespace
{
// The text in the ANSI code page, as the system converts it.
std::string AnsiOf(const std::wstring& text)
{
    const int cb = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(cb > 0 ? cb : 1), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], cb, nullptr, nullptr);
    result.resize(result.find('\0'));
    return result;
}

std::string Utf8Of(const std::wstring& text)
{
    const int cb = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr,
                                         nullptr);
    std::string result(static_cast<size_t>(cb), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], cb, nullptr, nullptr);
    result.resize(result.find('\0'));
    return result;
}

// A name of n characters that changes along its length, so that a cut or a
// shift shows.
std::wstring LongName(size_t n)
{
    std::wstring name;
    for (size_t i = 0; i < n; ++i)
        name += static_cast<wchar_t>(L'A' + i % 26);
    return name;
}

std::string LongAnsiName(size_t n)
{
    const std::wstring name = LongName(n);
    return std::string(name.begin(), name.end());
}

// What the program showed and freed for one Connect.
struct Shown
{
    std::string statusSet;    // the text passed to SetDlgItemText
    std::string statusShown;  // what the status line reads afterwards
    std::vector<std::string> calls;
};

// Runs the dialog, clicks Connect once, and reads back the status.
Shown ConnectOnce(ExampleDlgUnderTest& dlg, TextSpy& texts)
{
    Shown shown;
    UiScript script;
    WaitUntilShown(script, dlg)
        .Do("click Connect", [&] { ClickButton(dlg.m_hWnd, IDC_CONNECT); })
        .Wait("status set",
              [&] { return !texts.TextsSet().empty() || !ThreadMessageBoxes().empty(); })
        .Do("log any message box", [&] { LogAndDismissMessageBox(dlg.m_hWnd); })
        .Wait("no message box", [] { return ThreadMessageBoxes().empty(); })
        .Do("read the status", [&] { shown.statusShown = ItemText(dlg.m_hWnd, IDC_STATUS); })
        .Do("click Close", [&] { ClickButton(dlg.m_hWnd, IDOK); });
    AfxGetThread()->m_pMainWnd = &dlg;
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    script.Stop();
    DrainQuitMessage();
    EXPECT_TRUE(script.Finished()) << script.Outcome();
    for (const auto& [nID, text] : texts.TextsSet())
    {
        if (nID == IDC_STATUS)
            shown.statusSet = text;
    }
    shown.calls = CallLog::Get().Entries();
    dlg.Disconnect();
    return shown;
}

struct NameCase
{
    const char* name;
    std::optional<std::wstring> deviceName;
    HRESULT hrGetName;
    // The status line expected; computed when it depends on the code page.
    std::function<std::string()> expectedStatus;
    // The SysFreeString entry expected for the name.
    std::string freed;
};

void PrintTo(const NameCase& nameCase, std::ostream* os)
{
    *os << nameCase.name;
}

class DeviceNameTest : public DialogTest, public ::testing::WithParamInterface<NameCase>
{
};

std::function<std::string()> Literal(std::string text)
{
    return [text] { return text; };
}

std::function<std::string()> ConnectedToAnsiOf(std::wstring name)
{
    return [name] { return "Connected to " + AnsiOf(name); };
}
}  // namespace

TEST_P(DeviceNameTest, StatusShowsTheNameInTheAnsiCodePageAndFreesItOnce)
{
    const NameCase& nameCase = GetParam();
    fake.script.name = nameCase.deviceName;
    if (nameCase.hrGetName != S_OK)
        fake.script.Fail("GetName", nameCase.hrGetName);
    TextSpy texts;
    StringFreeSpy frees;
    ExampleDlgUnderTest dlg;
    const Shown shown = ConnectOnce(dlg, texts);

    const std::string expectedStatus = nameCase.expectedStatus();
    EXPECT_EQ(shown.statusSet, expectedStatus) << "ANSI code page " << ::GetACP();
    EXPECT_EQ(shown.statusShown, expectedStatus);
    const std::vector<std::string> expectedCalls = expected::Joined(
        {expected::ConnectCalls(1),
         {expected::Status(Quoted(expectedStatus)), nameCase.freed, "Device1.Released"}});
    EXPECT_SEQUENCE(expectedCalls, shown.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeviceNameTest,
    ::testing::Values(
        NameCase{"Plain", std::wstring(L"Fake Sensor"), S_OK, Literal("Connected to Fake Sensor"),
                 "SysFreeString(\"Fake Sensor\")"},
        NameCase{"Null", std::nullopt, S_OK, Literal("Connected to "), "SysFreeString(null)"},
        NameCase{"Empty", std::wstring(), S_OK, Literal("Connected to "), "SysFreeString(\"\")"},
        NameCase{"EndsAtAnEmbeddedNul", std::wstring(L"Front\0Back", 10), S_OK,
                 Literal("Connected to Front"), "SysFreeString(\"Front\\x0000Back\")"},
        NameCase{"StartsWithANul", std::wstring(L"\0Hidden", 7), S_OK, Literal("Connected to "),
                 "SysFreeString(\"\\x0000Hidden\")"},
        NameCase{"AccentAndEuroSign", std::wstring(L"Sensor \x00E9\x20AC"), S_OK,
                 ConnectedToAnsiOf(L"Sensor \x00E9\x20AC"),
                 "SysFreeString(\"Sensor \\x00E9\\x20AC\")"},
        NameCase{"CharacterOutsideTheCodePage", std::wstring(L"Sensor \x4E2D"), S_OK,
                 ConnectedToAnsiOf(L"Sensor \x4E2D"), "SysFreeString(\"Sensor \\x4E2D\")"},
        NameCase{"FailedGetNameThatSetAName", std::wstring(L"Partial"), E_FAIL,
                 Literal("Connected to Partial"), "SysFreeString(\"Partial\")"},
        NameCase{"FailedGetNameThatSetNone", std::nullopt, E_FAIL, Literal("Connected to "),
                 "SysFreeString(null)"},
        NameCase{"FiveThousandCharacters", LongName(5000), S_OK,
                 Literal("Connected to " + LongAnsiName(5000)),
                 "SysFreeString(" + QuotedWide(LongName(5000).c_str(), 5000) + ")"}),
    [](const ::testing::TestParamInfo<NameCase>& row) { return std::string(row.param.name); });

// The conversion asks for the code page the program runs under, with no
// flags, the whole name up to its NUL and no default character.
TEST_F(DialogTest, NameConversionIsTheAnsiCodePageUpToTheNul)
{
    fake.script.name = std::wstring(L"Fake Sensor");
    TextSpy texts;
    NameConversionSpy conversions;
    ExampleDlgUnderTest dlg;
    const Shown shown = ConnectOnce(dlg, texts);

    EXPECT_EQ(shown.statusShown, "Connected to Fake Sensor");
    ASSERT_FALSE(conversions.Calls().empty());
    for (const NameConversionSpy::Call& call : conversions.Calls())
    {
        EXPECT_EQ(call.nCodePage, static_cast<UINT>(CP_ACP));
        EXPECT_EQ(call.dwFlags, 0u);
        EXPECT_EQ(call.cchSource, -1);
        EXPECT_EQ(call.source, L"Fake Sensor");
        EXPECT_FALSE(call.bDefaultCharGiven);
        EXPECT_FALSE(call.bUsedDefaultCharGiven);
    }
}

// Under a code page whose characters take up to three bytes (as UTF-8
// does), a name can need more than two bytes a character. The conversion
// stands in for such a code page: it converts to UTF-8 what the program
// asks to convert to CP_ACP. The status text must then carry every byte.
struct WideNameCase
{
    const char* name;
    std::wstring deviceName;
};

void PrintTo(const WideNameCase& nameCase, std::ostream* os)
{
    *os << nameCase.name;
}

class ThreeByteCodePageTest : public DialogTest, public ::testing::WithParamInterface<WideNameCase>
{
};

TEST_P(ThreeByteCodePageTest, NameNeedingMoreThanTwoBytesACharacterShowsWhole)
{
    const std::wstring& name = GetParam().deviceName;
    fake.script.name = name;
    // Converted before the stand-in is in place.
    const std::string utf8 = Utf8Of(name);
    ASSERT_GT(utf8.size() + 1, 2 * name.size() + 2) << "the case does not need the room";
    TextSpy texts;
    NameConversionSpy conversions(
        [](UINT nCodePage, LPCWCH pszSource, int cchSource, LPSTR pszBuffer, int cbBuffer)
        {
            return NameConversionSpy::Real(nCodePage == CP_ACP ? CP_UTF8 : nCodePage, pszSource,
                                           cchSource, pszBuffer, cbBuffer);
        });
    ExampleDlgUnderTest dlg;
    const Shown shown = ConnectOnce(dlg, texts);

    EXPECT_EQ(Quoted(shown.statusSet, 2000), Quoted("Connected to " + utf8, 2000));
    // The buffer it converted into held the whole text with its NUL.
    bool bConvertedWhole = false;
    for (const NameConversionSpy::Call& call : conversions.Calls())
    {
        if (call.cbBuffer > 0 && call.nResult == static_cast<int>(utf8.size() + 1))
            bConvertedWhole = true;
    }
    EXPECT_TRUE(bConvertedWhole) << "no conversion into a buffer of " << utf8.size() + 1
                                 << " bytes or more";
}

INSTANTIATE_TEST_SUITE_P(
    Names, ThreeByteCodePageTest,
    ::testing::Values(WideNameCase{"TwoEuroSigns", L"\x20AC\x20AC"},
                      WideNameCase{"MixedWidths",
                                   L"Capteur \x20AC\x20AC\x20AC\x20AC\x20AC\x20AC\x20AC"
                                   L"\x20AC\x20AC\x20AC\x20AC\x00E9"},
                      WideNameCase{"ThreeThousandCjkCharacters", std::wstring(3000, L'\x4E2D')}),
    [](const ::testing::TestParamInfo<WideNameCase>& row) { return std::string(row.param.name); });

TEST_F(DialogTest, FailingNameConversionAddsNothing)
{
    fake.script.name = std::wstring(L"Fake Sensor");
    TextSpy texts;
    NameConversionSpy conversions(
        [](UINT, LPCWCH, int, LPSTR, int)
        {
            ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        });
    ExampleDlgUnderTest dlg;
    const Shown shown = ConnectOnce(dlg, texts);

    EXPECT_EQ(shown.statusSet, "Connected to ");
    EXPECT_EQ(shown.statusShown, "Connected to ");
    EXPECT_FALSE(conversions.Calls().empty());
}
