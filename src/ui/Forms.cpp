// The portable part of the form and the application object: handlers run guarded as operations, and
// the main form's end. The rules of waiting inside a handler are Waiting.cpp, the dialog keys
// DialogKeys.cpp.
#include "ui/Forms.h"

#include <algorithm>
#include <cctype>
#include <exception>

// Runs handlers as guarded operations and takes the main form down. Invoke and DoDestroy open an
// Operation, and the inOperation_ flag decides whether ending the program happens at once or is
// left until the running handler has returned.
TApplication Application;

void TForm::Invoke(const TNotifyEvent& handler)
{
    if (!handler || Application.Waiting()) {
        return;
    }
    // The operation lives inside the guarded body, so it has ended before an exception reaches the
    // error box.
    Guarded([&] {
        TApplication::Operation operation(Application);
        handler();
    });
}

void TForm::DoDestroy()
{
    if (destroyHandled_) {
        return;
    }
    // Set before the handler runs, so a second call made meanwhile cannot run it again.
    destroyHandled_ = true;
    if (OnDestroy) {
        Guarded([&] {
            TApplication::Operation operation(Application);
            OnDestroy();
        });
    }
}

void TApplication::EndSession()
{
    if (!mainForm_) {
        return;
    }
    // The running handler may still use the form, so it is hidden, not destroyed.
    if (inOperation_) {
        mainForm_->Hide();
        mainForm_->DoDestroy();
        Terminate();
        return;
    }
    DestroyMainForm();
    QuitLoop();
}

void TApplication::Terminate()
{
    if (inOperation_) {
        cancelled_ = true;
        quitAfterOperation_ = true;
        return;
    }
    QuitLoop();
}

void TApplication::DestroyMainForm()
{
    if (!mainForm_) {
        return;
    }
    mainForm_->Hide();
    mainForm_->DoDestroy();
    // After OnDestroy, whose socket waits still come here, and before the form goes.
    net::SetWaiter(nullptr);
    mainForm_.reset();
    if (forgetForm_) {
        forgetForm_();
        forgetForm_ = nullptr;
    }
}

void TApplication::ShowException(const std::exception& error)
{
    ShowErrorText(error.what());
}

void TForm::AddGraphic(TGraphicControl* control)
{
    graphics_.push_back(control);
}

void TForm::RemoveGraphic(const TGraphicControl* control)
{
    graphics_.erase(std::remove(graphics_.begin(), graphics_.end(), control), graphics_.end());
}

void TForm::AddWinControl(TWinControl* control)
{
    controls_.push_back(control);
}

void TForm::RemoveWinControl(TWinControl* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}
