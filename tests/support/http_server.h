#pragma once
// A real HTTP server on the loopback address for tests: python3's http.server serving a
// folder the test fills, on a port the system chooses, with a few paths that misbehave on
// purpose:
//   /truncated/NAME  announces NAME's full size, sends half of it and closes;
//   /stall/NAME      announces NAME's size, sends a few bytes and then nothing;
//   /redirect/NAME   answers 302 to /NAME;
//   /cut-containers/NAME  serves NAME, but a ".tar.xz" file as /truncated/ does.

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace quire::testing {

class HttpServer {
public:
    /// Serves root; Url() is empty when the server could not be started.
    explicit HttpServer(const std::filesystem::path& root) {
        const std::filesystem::path script =
            root.parent_path() / (root.filename().string() + "-server.py");
        std::ofstream(script) << kScript;
        if (!m_process.StartArgs({"python3", script.string(), root.string()}, ""))
            return;
        std::string line;
        // The script prints its port once it listens.
        if (m_process.ReadLine(line, 60000) && line.rfind("port ", 0) == 0)
            m_url = "http://127.0.0.1:" + line.substr(5);
    }
    ~HttpServer() { m_process.Terminate(); }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// "http://127.0.0.1:PORT" without a trailing slash.
    const std::string& Url() const { return m_url; }

private:
    static constexpr const char* kScript = R"PY(
import functools, http.server, os, sys, time

root = sys.argv[1]

class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith('/cut-containers/'):
            rest = self.path[len('/cut-containers'):]
            self.path = ('/truncated' + rest) if rest.endswith('.tar.xz') else rest
        for prefix in ('/truncated/', '/stall/'):
            if self.path.startswith(prefix):
                with open(os.path.join(root, self.path[len(prefix):]), 'rb') as f:
                    data = f.read()
                self.send_response(200)
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                if prefix == '/truncated/':
                    self.wfile.write(data[:len(data) // 2])
                else:
                    self.wfile.write(data[:10])
                    self.wfile.flush()
                    time.sleep(600)
                self.close_connection = True
                return
        if self.path.startswith('/redirect/'):
            self.send_response(302)
            self.send_header('Location', '/' + self.path[len('/redirect/'):])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        super().do_GET()

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0),
                                         functools.partial(Handler, directory=root))
server.daemon_threads = True
print('port', server.server_address[1], flush=True)
server.serve_forever()
)PY";

    platform::PipeProcess m_process;
    std::string m_url;
};

}  // namespace quire::testing
