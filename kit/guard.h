#pragma once

// Qt leaves it undefined when an exception crosses one of its frames, so a
// handler that Qt calls stops every exception at its own boundary and hands
// it to the one error path (the error box; an Abort shows nothing).
//
//     guardedConnect(aGo, &QAction::triggered, this, &TdlgTemy::aGoExecute);
//     void TdlgMain::closeEvent(QCloseEvent *e) { guarded(this, [&] { onClose(e); }); }

#include <QObject>

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Inside a catch block: the exception being handled, to the error path.
void handleCurrentException(QObject *sender) noexcept;

// Runs fn; whatever it throws ends here.
template <class Fn> void guarded(QObject *sender, Fn &&fn) noexcept
{
    try {
        std::forward<Fn>(fn)();
    } catch (...) {
        handleCurrentException(sender);
    }
}

namespace guard_detail {
// Whether slot takes the first N of the signal's arguments (as Qt lets a
// slot take fewer than the signal gives).
template <class Slot, class Receiver, class Args, std::size_t... I> constexpr bool takes(std::index_sequence<I...>)
{
    if constexpr (std::is_member_function_pointer_v<Slot>)
        return std::is_invocable_v<Slot &, Receiver *, std::tuple_element_t<I, Args>...>;
    else
        return std::is_invocable_v<Slot &, std::tuple_element_t<I, Args>...>;
}

template <std::size_t N, class Slot, class Receiver, class Args>
void invokeLeading(Slot &slot, Receiver *receiver, Args &args)
{
    if constexpr (takes<Slot, Receiver, Args>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            if constexpr (std::is_member_function_pointer_v<Slot>)
                std::invoke(slot, receiver, std::get<I>(args)...);
            else
                std::invoke(slot, std::get<I>(args)...);
        }
        (std::make_index_sequence<N>{});
    } else if constexpr (N > 0) {
        invokeLeading<N - 1>(slot, receiver, args);
    } else {
        static_assert(N > 0, "the slot takes none of the signal's argument lists");
    }
}
} // namespace guard_detail

// QObject::connect for a handler that may throw: a functor, or a member
// function of receiver, run through guarded.
template <class Sender, class Signal, class Receiver, class Slot>
QMetaObject::Connection guardedConnect(const Sender *sender, Signal signal, Receiver *receiver, Slot slot,
                                       Qt::ConnectionType type = Qt::AutoConnection)
{
    return QObject::connect(
        sender, signal, receiver,
        [receiver, slot](auto &&...args) mutable -> void {
            guarded(receiver, [&] {
                auto passed = std::forward_as_tuple(args...);
                guard_detail::invokeLeading<sizeof...(args)>(slot, receiver, passed);
            });
        },
        type);
}
