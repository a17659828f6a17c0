/*
 * Runs the viewer as a child program connected by a channel pair. Open launches it with the child
 * end, keeps the parent end with a socket notifier on it, and sends the look and the placement
 * before anything else. Show, Load, Reload and Close each send one encoded message, and Send does
 * nothing once the channel is closed. Readable packets are decoded and dispatched to the Listener,
 * and when the peer is gone the notifier is dropped and ended is called.
 */
#include "msgdesk/desktop/viewer_process.h"

#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/process.h"

namespace orn::desktop {
namespace {

std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

ViewerProcess::ViewerProcess(Listener listener) : listener_(std::move(listener)) {}

ViewerProcess::~ViewerProcess() { Close(); }

bool ViewerProcess::Open(const std::string& caption, const shell::WindowRect& rect,
                         const shell::WindowRect& minimum, shell::ColorScheme scheme) {
  // When the viewer already runs, the call succeeds without sending the caption or rect again.
  if (running()) return true;
  platform::ChannelPair pair = platform::CreateChannelPair();
  if (!pair.parent.IsOpen()) return false;
  platform::LaunchOptions options;
  options.hidden = false;
  options.channel_descriptor = pair.child.fd();
  const std::string program =
      platform::JoinPath(platform::GetFolder(platform::Folder::Executable), shell::kViewerProgramName);
  // The process is reaped by the platform layer once dropped; the channel
  // tells when it ends.
  if (!platform::StartProgram(program, {shell::kChannelOption, shell::ColorSchemeOption(scheme)}, options).ok()) {
    return false;
  }
  // The parent drops its copy of the child's end, so that end stays open only in the viewer, whose
  // exit then shows as peer_gone.
  pair.child.Close();
  channel_ = std::move(pair.parent);
  notifier_ = std::make_unique<QSocketNotifier>(channel_.fd(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &ViewerProcess::OnReadable);
  // Look and Place come before any Show, so the viewer knows its caption and geometry before it
  // appears.
  Send({shell::ViewerVerb::Look, {caption, "PLMR1"}});
  Send({shell::ViewerVerb::Place,
        {std::to_string(rect.x), std::to_string(rect.y), std::to_string(rect.width), std::to_string(rect.height),
         std::to_string(minimum.width), std::to_string(minimum.height), Flag(rect.positioned)}});
  return true;
}

void ViewerProcess::Show() { Send({shell::ViewerVerb::Show, {}}); }

void ViewerProcess::Load(const std::string& address) { Send({shell::ViewerVerb::Load, {address}}); }

void ViewerProcess::Reload() { Send({shell::ViewerVerb::Reload, {}}); }

void ViewerProcess::Close() {
  if (!running()) return;
  Send({shell::ViewerVerb::Quit, {}});
  // The notifier is dropped before the descriptor closes, so it never watches a closed descriptor.
  notifier_.reset();
  channel_.Close();
}

void ViewerProcess::Send(shell::ViewerMessage message) {
  if (!running()) return;
  platform::IgnoreResult(channel_.Send(shell::EncodeViewerMessage(message)),
                         "a viewer that is gone shows as the peer gone, which OnReadable handles");
}

void ViewerProcess::OnReadable() {
  // Packets that do not decode are skipped. A handler may call Close, and the check below stops
  // reading from the closed channel.
  for (const std::string& packet : channel_.Receive()) {
    if (std::optional<shell::ViewerMessage> message = shell::DecodeViewerMessage(packet)) Dispatch(*message);
    if (!running()) return;  // a handler closed the viewer
  }
  if (channel_.peer_gone()) {
    // With no notifier left, nothing more is read after the peer is gone.
    notifier_.reset();
    if (listener_.ended) listener_.ended();
  }
}

void ViewerProcess::Dispatch(const shell::ViewerMessage& message) {
  switch (message.verb) {
    case shell::ViewerVerb::Navigate:
      // Navigate is passed on only when the message yields an origin.
      if (std::optional<shell::NavigationOrigin> origin = shell::OriginOf(message)) {
        listener_.navigate(message.fields[0], *origin);
      }
      break;
    case shell::ViewerVerb::Loaded:
      listener_.loaded(message.fields[0] == "1", message.fields[1]);
      break;
    case shell::ViewerVerb::Moved: {
      auto x = message.Number(0), y = message.Number(1), w = message.Number(2), h = message.Number(3);
      // Moved is passed on only when all four numbers parse, and the rect is then marked as
      // positioned.
      if (x && y && w && h) listener_.moved({*x, *y, *w, *h, true});
      break;
    }
    case shell::ViewerVerb::Close:
      listener_.close_requested();
      break;
    case shell::ViewerVerb::Menu:
      listener_.menu_requested();
      break;
    default:
      break;  // "ready" and verbs meant for the viewer
  }
}

}  // namespace orn::desktop
