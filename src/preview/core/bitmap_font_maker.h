#pragma once
// Bitmap fonts that are still to be made come from METAFONT, which takes about
// a second per font: they are made one at a time on a thread of their own, so
// that pages are drawn meanwhile and drawn again when a font arrives.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quire::preview {

class BitmapFontMaker {
public:
    /// Makes one font (on the maker's thread): the path of its file, "" when it cannot be made.
    using MakeFunction = std::function<std::string(const std::string& name, int dpi)>;
    /// Told (on the maker's thread) when a font is started, done false, and when it is done.
    using NotifyFunction =
        std::function<void(const std::string& name, int dpi, bool done, const std::string& path)>;

    BitmapFontMaker(MakeFunction make, NotifyFunction notify);
    /// Drops the fonts not yet started and waits for the one being made.
    ~BitmapFontMaker();
    BitmapFontMaker(const BitmapFontMaker&) = delete;
    BitmapFontMaker& operator=(const BitmapFontMaker&) = delete;

    /// Queues a font, unless it is queued or being made already.
    void Request(const std::string& name, int dpi);
    /// True while fonts are queued or being made.
    bool Busy() const;

private:
    void Run();

    MakeFunction m_make;
    NotifyFunction m_notify;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<std::string, int>> m_queue;
    std::pair<std::string, int> m_current;
    bool m_working = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace quire::preview
