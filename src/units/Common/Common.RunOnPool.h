// The one way to run a piece of work on a worker pool and bring its result back to the GUI thread.
// The result reaches `done` on the main thread only while the guard object still lives and the token is
// not cancelled; both are checked there, when the result arrives, so a dialog closed or an operation
// cancelled meanwhile gets nothing. What the work throws arrives as the exception's message instead of
// a result. The guard is taken on the calling thread, before the work starts.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.Exception.h"
#include "Common.RunOnMain.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

// done(result, error): result is set when the work returned, error (a message) when it threw.
template <typename Work, typename Done>
QFuture<void> RunOnPool(QThreadPool& pool, QObject* guard, std::shared_ptr<ICancellationToken> token, Work work,
                        Done done)
{
    using TResult = std::invoke_result_t<Work&>;
    return QtConcurrent::run(
        &pool,
        [guarded = QPointer<QObject>(guard), token = std::move(token), work = std::move(work),
         done = std::move(done)]() mutable
        {
            std::optional<TResult> result;
            QString error;
            try
            {
                result.emplace(work());
            }
            catch (const std::exception& e)
            {
                error = ExceptionMessage(e);
            }
            catch (...)
            {
                error = QStringLiteral("unknown error");
            }
            // The application outlives every guard; the guard and the token are read there only.
            RunOnMain(QCoreApplication::instance(),
                      [guarded, token, done = std::move(done), result = std::move(result), error]() mutable
                      {
                          if (guarded && !(token && token->IsCancelled()))
                              done(std::move(result), error);
                      });
        });
}
