/*
 * Creates the application object, then returns whatever runApplication returns.
 */
#include "app/Startup.h"
#include "platform/ui/Forms.h"

int main()
{
    TApplication application;
    return runApplication();
}
