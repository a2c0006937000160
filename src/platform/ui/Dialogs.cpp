#include "platform/ui/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <mutex>

#include "platform/ui/Testing.h"
#include "platform/ui/TestingInternal.h"
#include "platform/ui/Widgets.h"

using namespace plat::detail;

namespace {

std::mutex hookMutex;
plat::testing::BoxHandler boxHandler;
std::vector<plat::testing::Box> recorded;

bool answeredByHook(const plat::testing::Box& box, int& result)
{
    plat::testing::BoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        if (!boxHandler)
            return false;
        recorded.push_back(box);
        handler = boxHandler;
    }
    result = handler(box);
    return true;
}

int showQtBox(QMessageBox::Icon icon, const String& text, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    QMessageBox box(icon, QString(), toQString(text));
    box.setWindowModality(Qt::ApplicationModal);
    struct Map {
        TMsgDlgBtn ours;
        QMessageBox::StandardButton qt;
        int result;
    };
    static const Map map[] = {{mbYes, QMessageBox::Yes, mrYes},
                              {mbNo, QMessageBox::No, mrNo},
                              {mbOK, QMessageBox::Ok, mrOk},
                              {mbCancel, QMessageBox::Cancel, mrCancel}};
    QMessageBox::StandardButtons qtButtons;
    for (const auto& m : map)
        if (buttons & m.ours)
            qtButtons |= m.qt;
    box.setStandardButtons(qtButtons);
    for (const auto& m : map)
        if (m.ours == defaultButton && (buttons & m.ours))
            box.setDefaultButton(m.qt);
    int r = box.exec();
    for (const auto& m : map)
        if (r == m.qt)
            return m.result;
    // Closing the box through its frame counts as its escape answer.
    return (buttons & mbNo) ? mrNo : (buttons & mbCancel) ? mrCancel : mrOk;
}

}  // namespace

int MessageDlg(const String& msg, TMsgDlgType type, TMsgDlgButtons buttons, int, TMsgDlgBtn defaultButton)
{
    using plat::testing::BoxKind;
    BoxKind kind = type == TMsgDlgType::mtConfirmation ? BoxKind::Confirmation
                   : type == TMsgDlgType::mtError      ? BoxKind::Error
                   : type == TMsgDlgType::mtWarning    ? BoxKind::Warning
                                                       : BoxKind::Information;
    int result;
    if (answeredByHook({kind, msg, buttons, defaultButton}, result))
        return result;
    QMessageBox::Icon icon = type == TMsgDlgType::mtConfirmation ? QMessageBox::Question
                             : type == TMsgDlgType::mtError      ? QMessageBox::Critical
                             : type == TMsgDlgType::mtWarning    ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
    return showQtBox(icon, msg, buttons, defaultButton);
}

void ShowMessage(const String& msg)
{
    int result;
    if (answeredByHook({plat::testing::BoxKind::Plain, msg, mbOK, mbOK}, result))
        return;
    showQtBox(QMessageBox::NoIcon, msg, mbOK, mbOK);
}

void plat::testing::detail::showExceptionBox(const String& text)
{
    int result;
    if (answeredByHook({plat::testing::BoxKind::Exception, text, mbOK, mbOK}, result))
        return;
    showQtBox(QMessageBox::Critical, text, mbOK, mbOK);
}

void plat::testing::setBoxHandler(BoxHandler handler)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    boxHandler = std::move(handler);
}

int plat::testing::answerDefault(const Box& box)
{
    switch (box.defaultButton) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbCancel: return mrCancel;
    default: return mrOk;
    }
}

std::vector<plat::testing::Box> plat::testing::boxes()
{
    std::lock_guard<std::mutex> lock(hookMutex);
    return recorded;
}

void plat::testing::clearBoxes()
{
    std::lock_guard<std::mutex> lock(hookMutex);
    recorded.clear();
}
