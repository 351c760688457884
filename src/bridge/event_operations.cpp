/*
 * Registers the listen, unlisten, emit and emit-to operations on the request handler. The first
 * two change the EventRegistry under the calling webview, while the emitting ones pass the event
 * and payload to the delivery callback. Each handler checks its fields first and responds once,
 * with a failure or a success.
 */
#include "bridge/event_operations.h"

#include "bridge/message_fields.h"
#include "contract/event_names.h"

namespace quellon::bridge {

void register_event_operations(RequestHandler& handler, EventRegistry& listeners,
                               const EventDelivery& deliver) {
  // The registry is captured by reference, so it must outlive the handler's registered operations;
  // deliver is copied into the operations that use it.
  handler.register_operation(
      std::string(contract::kEventListen),
      [&listeners](const InvokeRequest& r, const Responder& respond) {
        std::string event = text_member(r.args, "event");
        const Json& id = member(r.args, "handler");
        // Only a non-negative JSON integer is accepted: -1, 1.5 and "3" all get the failure
        // answer.
        if (event.empty() || !id.is_number_unsigned())
          return respond(Answer::failure("event.listen needs an event name and a handler"));
        respond(Answer::success(listeners.listen(r.webview, event, id.get<uint32_t>())));
      });
  handler.register_operation(
      std::string(contract::kEventUnlisten),
      [&listeners](const InvokeRequest& r, const Responder& respond) {
        std::string event = text_member(r.args, "event");
        const Json& id = member(r.args, "eventId");
        if (event.empty() || !id.is_number_unsigned())
          return respond(Answer::failure("event.unlisten needs an event name and a listener id"));
        listeners.unlisten(r.webview, event, id.get<uint32_t>());
        // Nothing from unlisten() is examined, so the page gets success whether or not the id was
        // registered.
        respond(Answer::success(nullptr));
      });
  handler.register_operation(std::string(contract::kEventEmit),
                             [deliver](const InvokeRequest& r, const Responder& respond) {
                               std::string event = text_member(r.args, "event");
                               if (event.empty())
                                 return respond(Answer::failure("event.emit needs an event name"));
                               // nullopt means that no target label is given, unlike event.emit_to
                               // below.
                               deliver(event, member(r.args, "payload"), std::nullopt);
                               respond(Answer::success(nullptr));
                             });
  handler.register_operation(
      std::string(contract::kEventEmitTo),
      [deliver](const InvokeRequest& r, const Responder& respond) {
        std::string event = text_member(r.args, "event");
        const Json& target = member(r.args, "target");
        // The target may be a string or an object: "main" and {"label": "main"} both give the
        // label main.
        std::string label =
            target.is_string() ? target.get<std::string>() : text_member(target, "label");
        if (event.empty() || label.empty())
          return respond(Answer::failure("event.emit_to needs a target and an event name"));
        deliver(event, member(r.args, "payload"), label);
        respond(Answer::success(nullptr));
      });
}

}  // namespace quellon::bridge
