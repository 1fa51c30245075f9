/*
 * Builds the feature that ties the directory manager to "Directory".
 */
#include "Directory.Feature.h"

#include "Directory.Manager.h"

std::unique_ptr<TWindowFeature> DirectoryFeature()
{
    return ManagerFeature<TDirectoryManager, GetDirectoryManager>("Directory");
}
