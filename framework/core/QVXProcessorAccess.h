#pragma once

class QVXProcessorInterface;

/** Base of every object that reaches its instance's services: keeps the instance's interface.

    The pointer is set once by the constructor, never changed and never owned; deriving classes read
    mProcessorInterface directly. */
class QVXProcessorAccess
{
public:
    explicit QVXProcessorAccess (QVXProcessorInterface* processorInterface) noexcept
        : mProcessorInterface (processorInterface)
    {
    }

protected:
    QVXProcessorInterface* mProcessorInterface = nullptr;
};
