/*
 * Creates the engine on the first call and registers its deletion as a Qt post routine, which the
 * QCoreApplication destructor runs.
 */
#include "platform/engine/engine.h"

#include <QCoreApplication>

namespace corvel::engine {

namespace {

Engine *processEngine = nullptr;

void tearDownEngine();

} // namespace

Engine &Engine::instance()
{
    if (processEngine == nullptr) {
        processEngine = new Engine;
        qAddPostRoutine(tearDownEngine);
    }
    return *processEngine;
}

namespace {

void tearDownEngine()
{
    delete processEngine;
    processEngine = nullptr;
}

} // namespace

} // namespace corvel::engine
