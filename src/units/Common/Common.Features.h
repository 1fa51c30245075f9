// What a family adds to the program, listed once by the composition root: its options (loaded at start-up, written
// by Preferences' OK and at the end), its start after loading and its stop before the window goes. Whoever needs
// "every feature" — the start-up load, the final save, the Preferences dialog — walks this one list, so a feature
// cannot be loaded but left unsaved in one of them.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ISettingsStorage;

class TWindowFeature
{
public:
    virtual ~TWindowFeature() = default;

    // A fixed English name for logs and tests.
    virtual QString Name() const = 0;

    // Reads the feature's options; does not apply them beyond what its manager does on load.
    virtual void LoadOptions(ISettingsStorage& storage) = 0;
    // False for a feature whose options are written elsewhere (the language goes first of all at the end).
    virtual bool SavesOptions() const { return true; }
    // Writes the feature's options into the storage; does not flush.
    virtual void SaveOptions(ISettingsStorage& storage) = 0;
    // Runs right after the feature's options are loaded (for the few whose stored values take effect only then).
    virtual void Start() {}
};

using TWindowFeatureList = std::vector<std::unique_ptr<TWindowFeature>>;

// A feature made of three functions, for the composition root's table.
class TFunctionFeature : public TWindowFeature
{
public:
    using TStorageStep = std::function<void(ISettingsStorage&)>;

    TFunctionFeature(QString name, TStorageStep load, TStorageStep save, std::function<void()> start = {})
        : FName(std::move(name)), FLoad(std::move(load)), FSave(std::move(save)), FStart(std::move(start))
    {
    }

    QString Name() const override { return FName; }
    void LoadOptions(ISettingsStorage& storage) override { FLoad(storage); }
    bool SavesOptions() const override { return bool(FSave); }
    void SaveOptions(ISettingsStorage& storage) override
    {
        if (FSave)
            FSave(storage);
    }
    void Start() override
    {
        if (FStart)
            FStart();
    }

private:
    QString FName;
    TStorageStep FLoad;
    TStorageStep FSave;
    std::function<void()> FStart;
};

// The program's features in their load order; empty until the composition root installs them. Main thread only.
const TWindowFeatureList& WindowFeatures();
// Replaces the list (the composition root at start-up; tests with a list of their own).
void SetWindowFeatures(TWindowFeatureList features);
// Hands the list over and leaves it empty (to wrap the features, as tests do).
TWindowFeatureList TakeWindowFeatures();
// Every feature that saves its options, in list order, into the storage; does not flush.
void SaveWindowFeatureOptions(ISettingsStorage& storage);
