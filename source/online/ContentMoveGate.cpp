#include "online/ContentMoveGate.h"

ContentMoveGate::Pass::~Pass()
{
    if (gate != nullptr)
        gate->leave();
}

void ContentMoveGate::close()
{
    const std::lock_guard<std::mutex> lock (mutex);
    closed = true;
}

void ContentMoveGate::open()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closed = false;
    }
    changed.notify_all();
}

bool ContentMoveGate::isOpen() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return ! closed;
}

bool ContentMoveGate::isClear() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return closed && writers == 0;
}

int ContentMoveGate::getWaitingCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return waiting;
}

void ContentMoveGate::leave()
{
    const std::lock_guard<std::mutex> lock (mutex);
    --writers;
}
