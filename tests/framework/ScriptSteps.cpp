/*
 * Adds ready-made wait and action steps to a UiScript, and runs a modal dialog together with such
 * a script. The step functions queue lambdas and return the script for chaining; the lambdas run
 * later, between Start and Stop, while DoModal's loop runs. Captions are therefore captured by
 * value but handles by reference or pointer, so the caller's handle variables must outlive the
 * run.
 */
#include "ScriptSteps.h"

#include "CallLog.h"
#include "FrameworkTestResources.h"
#include "TestApp.h"
#include "ThreadWindows.h"

#include <gtest/gtest.h>

UiScript& WaitForDialog(UiScript& script, const std::string& caption, HWND& hWnd,
                        const std::string& what)
{
    return script.Wait(what, [caption, &hWnd]
                       { return (hWnd = FindThreadWindow(caption.c_str())) != nullptr; });
}

UiScript& WaitUntilPainted(UiScript& script, const std::string& caption, HWND& hWnd)
{
    return script
        .Wait("the dialog is open and painted",
              [caption, &hWnd]
              {
                  // Looked up afresh at each poll. GetUpdateRect with a null rectangle just asks
                  // whether an update region is left, and FALSE keeps it from erasing the
                  // background.
                  hWnd = FindThreadWindow(caption.c_str());
                  return hWnd != nullptr && !::GetUpdateRect(hWnd, nullptr, FALSE);
              })
        .Do("forget the first painting", [] { ClearRecord(); });
}

UiScript& WaitForEdit(UiScript& script, const HWND& hDlg, HWND& hEdit)
{
    return script.Wait("its edit", [&hDlg, &hEdit]
                       { return (hEdit = ::GetDlgItem(hDlg, IDC_TEST_EDIT)) != nullptr; });
}

UiScript& OpenNested(UiScript& script, const HWND& hOwner, const std::string& caption,
                     HWND* phNested)
{
    return script
        .Do("open the nested dialog", [&hOwner] { PostCommand(hOwner, ID_TEST_OPEN_NESTED); })
        .Wait("the nested dialog is open",
              [caption, phNested]
              {
                  HWND hNested = FindThreadWindow(caption.c_str());
                  // Written at each poll, so it is null until the dialog is found.
                  if (phNested != nullptr)
                      *phNested = hNested;
                  return hNested != nullptr;
              });
}

UiScript& CloseNested(UiScript& script, const std::string& caption)
{
    return script
        .Do("close the nested dialog",
            [caption] { PostCommand(FindThreadWindow(caption.c_str()), IDCANCEL); })
        .Wait("the nested dialog is gone",
              [caption] { return FindThreadWindow(caption.c_str()) == nullptr; });
}

INT_PTR RunModal(CDialog& dlg, UiScript& script)
{
    script.Start();
    const INT_PTR nResult = dlg.DoModal();
    script.Stop();
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(script.Finished()) << script.Outcome();
    return nResult;
}

INT_PTR RunAsMainWindow(CDialog& dlg, UiScript& script)
{
    theTestApp.m_pMainWnd = &dlg;
    const INT_PTR nResult = RunModal(dlg, script);
    // Left in the queue, the WM_QUIT would end the next message loop.
    TakeQuitMessage();
    return nResult;
}

std::string RectText(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + "-" + std::to_string(rc.right) +
           "," + std::to_string(rc.bottom);
}
