// The prompt player the engine's speech and sound output is handed to.
//
// The engine queues prompt texts and sound files with a priority; the player
// synthesises and plays them asynchronously on the main loop. Until the speech
// output subsystem provides the real player, the installed player is a
// recording sink that keeps every request (tests read it back).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace navi::platform {

class PromptPlayer {
public:
    virtual ~PromptPlayer() = default;
    // Queues a prompt text (UTF-8). Returns at once.
    virtual void playText(const std::string &text, int priority) = 0;
    // Queues a sound file. Returns at once.
    virtual void playFile(const std::string &path, int priority) = 0;
    // Stops the prompt being synthesised or played.
    virtual void stop() = 0;
    // 1 while a prompt plays, else 0.
    virtual int status() const = 0;
};

// The player in use; a RecordingPromptPlayer unless the host installed another.
PromptPlayer &promptPlayer();
void setPromptPlayer(std::shared_ptr<PromptPlayer> player);

// Keeps every request; "plays" nothing. status() is whatever the test sets.
class RecordingPromptPlayer : public PromptPlayer {
public:
    struct Request {
        enum Kind { Text, File, Stop } kind;
        std::string value;
        int priority;
    };
    void playText(const std::string &text, int priority) override;
    void playFile(const std::string &path, int priority) override;
    void stop() override;
    int status() const override;

    void setStatus(int status);
    std::vector<Request> requests() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    int status_ = 0;
};

}  // namespace navi::platform
