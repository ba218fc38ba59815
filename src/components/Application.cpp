// The portable part of the form and the application object: handlers run guarded, and the main
// form's end.
#include "Forms.h"

TApplication Application;

void TForm::Invoke(const TNotifyEvent& handler)
{
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (const std::exception& error) {
        Application.ShowException(error);
    } catch (...) {
        Application.ShowErrorText(UnknownErrorText);
    }
}

void TApplication::DestroyMainForm()
{
    if (!mainForm_) {
        return;
    }
    mainForm_->Hide();
    mainForm_->DoDestroy();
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
