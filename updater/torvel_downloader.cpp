/*
 * Passes the transport's events on to the caller's handlers and adds a time-out to each read that
 * asks for one. timers_ and tasks_ run in parallel: the same index holds a timer's key and its
 * scheduled task, where 0 means none is pending. Elements are only appended, so an index stays
 * valid for as long as the downloader lives.
 */
#include "updater/torvel_downloader.h"

namespace updater {

torvel_downloader::torvel_downloader(UrlSource& source, platform::ui::Scheduler& scheduler)
    : source_(source), scheduler_(scheduler), timers_(1), tasks_(1, 0) {
  // The two counts change places: the source gives read before expected, Progress takes the
  // expected size first.
  source_.progress = [this](const std::string& name, std::int64_t read, std::int64_t expected) {
    if (Progress) Progress(name, expected, read);
  };
  source_.complete = [this](const std::string& name, std::string bytes) {
    stopTimer(name);
    if (Complete) Complete(name, std::move(bytes));
  };
  source_.failed = [this](const std::string& name, const std::string& why) {
    // Stored before Error is called, so that the handler can already ask FailureText for the
    // reason.
    failures_[name] = why;
    stopTimer(name);
    if (Error) Error(name);
  };
}

torvel_downloader::~torvel_downloader() {
  for (std::size_t i = 1; i < tasks_.size(); ++i) scheduler_.cancel(tasks_[i]);
  // The handlers hold a pointer to this object and the source may live on, so they are taken away
  // here.
  source_.progress = nullptr;
  source_.complete = nullptr;
  source_.failed = nullptr;
  source_.piece = nullptr;
}

void torvel_downloader::Start(const std::string& key, const std::string& href, int timeoutSeconds,
                              std::int64_t maxBytes) {
  if (timeoutSeconds > 0) {
    const std::size_t index = timers_.size();
    timers_.push_back({key, true});
    // Captures the index, not a reference, because a later Start may move the vector's elements.
    tasks_.push_back(scheduler_.callAfter(timeoutSeconds * 1000, [this, index] {
      timers_[index].enabled = false;
      tasks_[index] = 0;
      if (Error) Error(timers_[index].tag);  // the read itself goes on
    }));
  }
  failures_.erase(key);
  source_.piece = nullptr;
  if (Piece) source_.piece = [this](const std::string& name, std::string_view bytes) { return Piece && Piece(name, bytes); };
  if (!source_.start(key, href, maxBytes)) {
    // A read that cannot start is a failed read, reported like any other.
    scheduler_.callAfter(0, [this, key] {
      stopTimer(key);
      if (Error) Error(key);
    });
  }
}

std::string torvel_downloader::FailureText(const std::string& key) const {
  const auto it = failures_.find(key);
  return it == failures_.end() ? std::string() : it->second;
}

void torvel_downloader::stopTimer(const std::string& key) {
  for (std::size_t i = 1; i < timers_.size(); ++i) {
    if (timers_[i].enabled && timers_[i].tag == key) {
      timers_[i].enabled = false;
      scheduler_.cancel(tasks_[i]);
      tasks_[i] = 0;
      return;
    }
  }
}

}  // namespace updater
