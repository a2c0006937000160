/*
 * Runs the application: it creates the data module and the windows in the order shown, then hands
 * control to the event loop until the application terminates. An exception escaping the loop is
 * shown to the user, after which the components are destroyed and 0 is returned.
 */
#include "app/Startup.h"

#include "app/Login.h"
#include "counter/F1_Form.h"
#include "counter/F2_Form.h"
#include "counter/InputKovent.h"
#include "counter/InputNum.h"
#include "counter/Main.h"
#include "platform/ui/Dialogs.h"
#include "refund/InvoiceForm.h"
#include "reports/F10_Form.h"
#include "reports/F3_Form.h"
#include "reports/F5_Form.h"
#include "reports/F6_Form.h"
#include "services/DM.h"

int runApplication()
{
    try {
        Application->Initialize();
        Application->Title = kCaption;
        // The data module is created before the windows, whose handlers read its config and login
        // reply.
        Application->CreateForm(RESTDataModule);
        Application->CreateForm(LoginForm);
        Application->CreateForm(MainForm);
        Application->CreateForm(InputNum);
        Application->CreateForm(InputKovent);
        Application->CreateForm(InvoiceForm);
        Application->CreateForm(F1_Form);
        Application->CreateForm(F2_Form);
        Application->CreateForm(F3_Form);
        Application->CreateForm(F5_Form);
        Application->CreateForm(F6_Form);
        Application->CreateForm(F10_Form);
        Application->Run();
    } catch (const Exception& e) {
        ShowMessage(u"Exception: " + e.Message());
        Application->ShowException(e);
    } catch (...) {
        // A non-framework exception is rethrown as an Exception, so that ShowException, which
        // takes one, can report it.
        try {
            throw Exception(u"Unknown!!");
        } catch (const Exception& e) {
            ShowMessage(u"Unknown fatal error!");
            Application->ShowException(e);
        }
    }
    Application->DestroyComponents();
    return 0;
}
