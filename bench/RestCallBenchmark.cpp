// The time of one backend call (the login request) through the platform's client, from the call
// to its handler on the UI thread, beside one reused libcurl handle making the same request to
// the same backend simulator. Both run interleaved in one process: 31 runs of 100 calls each, with
// the simulator's CA alone as the trust store and with the system's bundle plus the simulator's
// CA in one file. Prints the median time per call of each and the ratios.
//
// The reference side talks to libcurl directly, as any other program would, and keeps the reply;
// the timed side uses only the platform's interface: it builds the body from a JSON object and
// has the reply as text in the response when its handler runs.
//
// The simulator serves each connection on a thread of its own. Where the scheduler puts those
// threads beside the caller changed a call's time two- to threefold from one run of this program
// to the next, for either side; so everything runs on one processor (the last one this process
// may use), and the times are those of the work itself. BENCH_ANY_CPU=1 leaves the placement to
// the scheduler.

#include <curl/curl.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BackendSimulator.h"
#include "platform/rest/REST.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Forms.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kBody = R"({"myUID":"1001","myPASS":"1234","myVersion":"12.62.19"})";

// The reply is kept, as any program making the call would keep it.
size_t collect(char* data, size_t size, size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

// One handle for every call: its connection and TLS session stay, its CA file is read once.
struct ReferenceClient {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    std::string reply;
    ReferenceClient(const std::string& url, const std::string& caFile)
    {
        headers = curl_slist_append(headers, "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,");
        headers = curl_slist_append(headers, "Accept-Charset: utf-8, *;q=0.8");
        headers = curl_slist_append(headers, "Expect:");
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kBody);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, "DB");
        curl_easy_setopt(curl, CURLOPT_PASSWORD, "movrel");
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "ticket-counter/bench");
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    }
    ~ReferenceClient()
    {
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
    bool call()
    {
        long code = 0;
        reply.clear();
        return curl_easy_perform(curl) == CURLE_OK &&
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200;
    }
};

// The platform's client as the data module wires it.
struct PlatformClient {
    TRESTClient client;
    THTTPBasicAuthenticator auth;
    TRESTRequest request;
    TRESTResponse response;
    TJSONObject body;
    explicit PlatformClient(const std::string& baseUrl)
    {
        client.SetBaseURL(UTF8Decode(baseUrl));
        client.UserAgent = u"ticket-counter/bench";
        auth.Username = u"DB";
        auth.Password = u"movrel";
        client.Authenticator = &auth;
        request.Client = &client;
        request.Response = &response;
        body.AddPair(u"myUID", u"1001");
        body.AddPair(u"myPASS", u"1234");
        body.AddPair(u"myVersion", u"12.62.19");
    }
    bool call()
    {
        bool done = false, ok = false;
        request.SetResource(u"checkLogin.php");
        request.ClearBody();
        request.AddBody(&body);
        request.ExecuteAsync([&] { done = true, ok = response.StatusCode() == 200; }, true, true,
                             [&](const Exception&) { done = true; });
        // As the program's event loop waits: asleep until the reply is handed over.
        while (!done)
            plat::waitForUIEvents();
        return ok;
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <class Client>
double msPerCall(Client& client, int calls)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        if (!client.call()) {
            std::fprintf(stderr, "a call failed\n");
            std::exit(1);
        }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / calls;
}

void compare(const char* label, BackendSimulator& sim, const std::string& caFile)
{
    setenv("SSL_CERT_FILE", caFile.c_str(), 1);  // the platform's client reads it at its first call
    ReferenceClient reference(sim.baseUrl() + "checkLogin.php", caFile);
    PlatformClient ours(sim.baseUrl());
    constexpr int kRuns = 31, kCalls = 100;
    // Each side's first call stands its connection and reads its trust store.
    const double firstReference = msPerCall(reference, 1), firstOurs = msPerCall(ours, 1);
    std::vector<double> referenceMs, oursMs;
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2) {
            referenceMs.push_back(msPerCall(reference, kCalls));
            oursMs.push_back(msPerCall(ours, kCalls));
        } else {
            oursMs.push_back(msPerCall(ours, kCalls));
            referenceMs.push_back(msPerCall(reference, kCalls));
        }
        sim.clearLog();
    }
    const double r = median(referenceMs), o = median(oursMs);
    std::printf(
        "%s\n  first call: reused handle %.2f ms, ours %.2f ms\n  median per call: reused handle %.3f ms, "
        "ours %.3f ms (ratio %.3f)\n",
        label, firstReference, firstOurs, r, o, o / r);
}

}  // namespace

int main()
{
    if (!std::getenv("BENCH_ANY_CPU")) {
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
                if (CPU_ISSET(cpu, &allowed)) {
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cpu, &one);
                    sched_setaffinity(0, sizeof one, &one);
                    std::printf("all threads on processor %d\n", cpu);
                    break;
                }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static TApplication app;
    app.Initialize();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    BackendSimulator sim;
    compare("simulator's CA alone:", sim, sim.caFile());

    const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
    std::ifstream system(bundle, std::ios::binary), own(sim.caFile(), std::ios::binary);
    if (!system) {
        std::fprintf(stderr, "no system bundle at %s\n", bundle.c_str());
        return 1;
    }
    std::ostringstream both;
    both << system.rdbuf() << "\n" << own.rdbuf();
    const std::string combined = sim.caFile() + ".with-system-bundle.pem";
    std::ofstream(combined, std::ios::binary) << both.str();
    compare("system bundle + simulator's CA:", sim, combined);
    std::remove(combined.c_str());
    return 0;
}
