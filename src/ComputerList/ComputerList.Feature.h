// The computer list as a feature of the window: its options with the "Computer list" page of Preferences, and its
// commands: the list's file (the File menu), adding, editing, deleting, checking, expanding and updating its items
// (the Computers menu and the list's popup). The commands act on the list of the window they run in.
#pragma once

#include "Common.Features.h"

class TComputerListController;

// What the computer-list commands need of their window.
class IComputerListHost
{
public:
    virtual ~IComputerListHost() = default;
    // Null before the list is made and after it was freed: the commands then do nothing and are disabled.
    virtual TComputerListController* ComputerListController() const = 0;
};

std::unique_ptr<TWindowFeature> ComputerListFeature();
