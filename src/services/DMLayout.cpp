/*
 * Builds the backend components in code: a client with time-outs and a basic authenticator, and
 * one request tied to that client and its response.
 */
#include "services/DM.h"

void TRESTDataModule::createComponents()
{
    RESTClient1 = Own(new TRESTClient());
    RESTClient1->Name = u"RESTClient1";
    RESTClient1->ConnectTimeout = 3000;
    RESTClient1->ReadTimeout = 30000;
    RESTClient1->UserAgent = u"ticket-counter/" TICKET_VERSION;

    HTTPBasicAuthenticator1 = Own(new THTTPBasicAuthenticator());
    HTTPBasicAuthenticator1->Name = u"HTTPBasicAuthenticator1";
    RESTClient1->Authenticator = HTTPBasicAuthenticator1;

    RESTResponse1 = Own(new TRESTResponse());
    RESTResponse1->Name = u"RESTResponse1";

    RESTRequest1 = Own(new TRESTRequest());
    RESTRequest1->Name = u"RESTRequest1";
    // loadConfig later sets this client's base address and the authenticator's credentials, which
    // every call through the request then uses.
    RESTRequest1->Client = RESTClient1;
    RESTRequest1->Response = RESTResponse1;
}
