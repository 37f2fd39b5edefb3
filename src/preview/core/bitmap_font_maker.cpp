/*
 * Makes bitmap fonts one at a time on a worker thread, which starts on the first request. Request
 * adds a (name, dpi) pair to a queue under the mutex, skipping duplicates, and wakes the worker.
 * Run takes the front entry, marks it as current and working, then releases the lock while it
 * calls notify, make and notify again, so requests can be queued meanwhile. The destructor empties
 * the queue and sets the stop flag, so only the font already being made is finished before the
 * join.
 */
#include "preview/core/bitmap_font_maker.h"

#include <algorithm>

namespace quire::preview {

BitmapFontMaker::BitmapFontMaker(MakeFunction make, NotifyFunction notify)
    : m_make(std::move(make)), m_notify(std::move(notify)) {}

BitmapFontMaker::~BitmapFontMaker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BitmapFontMaker::Request(const std::string& name, int dpi) {
    std::pair<std::string, int> font{name, dpi};
    {
        std::lock_guard lock(m_mutex);
        // A font counts as a duplicate when it is in the queue or is being made now; once it is
        // done it can be requested again.
        if (m_stopping || (m_working && m_current == font) ||
            std::find(m_queue.begin(), m_queue.end(), font) != m_queue.end())
            return;
        m_queue.push_back(std::move(font));
        // The thread starts with the first font asked for.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

bool BitmapFontMaker::Busy() const {
    std::lock_guard lock(m_mutex);
    return m_working || !m_queue.empty();
}

void BitmapFontMaker::Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        // m_current is set under the lock so that Request can see which font is being made while
        // the lock is released.
        m_current = m_queue.front();
        m_queue.pop_front();
        m_working = true;
        const auto [name, dpi] = m_current;
        // The lock is released for the slow make and the callbacks; otherwise Request and Busy
        // would block for as long as each font takes.
        lock.unlock();
        if (m_notify)
            m_notify(name, dpi, false, {});
        std::string path = m_make ? m_make(name, dpi) : std::string();
        if (m_notify)
            m_notify(name, dpi, true, path);
        lock.lock();
        // m_working stays true from the pop until here, so Busy never reports idle between the two
        // notifications.
        m_working = false;
    }
}

}  // namespace quire::preview
