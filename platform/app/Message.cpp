#include "Message.h"

BMessage::BMessage() = default;
BMessage::BMessage(uint32 command) : what(command) {}
BMessage::~BMessage() = default;
