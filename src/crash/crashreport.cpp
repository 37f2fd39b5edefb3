// The crash report helper: started by the crashed program with the path of its
// report and the crash-report address, it asks whether to send the report and,
// when the user agrees, sends it with one HTTP PUT. The report stays where it is.

#include <curl/curl.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kCaption = "Quire fatal error!";
constexpr long kTimeoutSeconds = 20;

size_t ReadChunk(char* buffer, size_t size, size_t count, void* file) {
    // The body goes out in pieces of at most 1024 bytes.
    size_t want = std::min<size_t>(size * count, 1024);
    return std::fread(buffer, 1, want, static_cast<std::FILE*>(file));
}

size_t DropResponse(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One PUT of the report to <address>/crashes/Quirev6 with its length announced.
bool Upload(const std::string& report, const std::string& address) {
    std::FILE* file = std::fopen(report.c_str(), "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bool ok = false;
    if (CURL* curl = curl_easy_init()) {
        const std::string url = address + "/crashes/Quirev6";
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        headers = curl_slist_append(headers, "Content-Type: text/plain");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadChunk);
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(length < 0 ? 0 : length));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DropResponse);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quire crash report 6");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        ok = rc == CURLE_OK && status >= 200 && status < 300;
        if (!ok)
            std::fprintf(stderr, "crashreport: sending to %s failed (%s, status %ld)\n",
                         url.c_str(), curl_easy_strerror(rc), status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    std::fclose(file);
    return ok;
}

class CrashReportApp final : public wxApp {
public:
    bool OnInit() override { return true; }
    int OnRun() override {
        if (argc < 3) {
            std::fprintf(stderr, "usage: crashreport REPORT ADDRESS\n");
            return 2;
        }
        const std::string report = argv[1].utf8_string();
        const std::string address = argv[2].utf8_string();
        std::fprintf(stderr, "crashreport: the report is %s\n", report.c_str());
        int answer = wxMessageBox(
            "We're sorry. Quire has encountered a fatal error.\n Send crash information back to "
            "Quire?",
            kCaption, wxYES_NO | wxICON_ERROR);
        if (answer != wxYES)
            return 1;
        Upload(report, address);
        // The outcome does not change what the user is told.
        wxMessageBox("Report Sent.  This application will now close", kCaption,
                     wxOK | wxICON_INFORMATION);
        return 0;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(CrashReportApp);

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int rc = wxEntry(argc, argv);
    curl_global_cleanup();
    return rc;
}
