#pragma once

#include <exception>

// The silent abort: an event handler throws it to stop the operation that fired it (an insert,
// edit, post, delete...). Whoever started the operation lets it pass up to the event loop, where
// it is dropped without a message; no further box shows.
class Abandon : public std::exception
{
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
