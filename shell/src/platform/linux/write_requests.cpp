#include "platform/linux/write_requests.h"

#include <memory>

namespace vyt::linux_platform {
namespace {

struct PieceRead {
  std::function<void(GBytes*, std::string)> then;
};

void on_request_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PieceRead> read(static_cast<PieceRead*>(data));
  GError* error = nullptr;
  GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!piece) {
    read->then(nullptr, take_error_text(error, "reading the request failed"));
    return;
  }
  read->then(piece, {});
}

}  // namespace

void WriteRequests::submit(const std::string& token, GObjectPtr<GInputStream> body, Done done) {
  auto& queue = queues_[token];
  queue.push_back(Request{std::move(body), std::move(done)});
  if (queue.size() == 1) read_piece(token);
}

void WriteRequests::read_piece(const std::string& token) {
  Request& request = queues_.at(token).front();
  // Without a body there is nothing to write, but a handle that failed before still says so.
  if (!request.body) return finish(token, transfers_.append(token, nullptr, 0));
  auto* read = new PieceRead{[this, token](GBytes* piece, std::string error) { on_piece(token, piece, std::move(error)); }};
  g_input_stream_read_bytes_async(request.body.get(), kPieceBytes, G_PRIORITY_DEFAULT, nullptr, on_request_read, read);
}

void WriteRequests::on_piece(const std::string& token, GBytes* piece, std::string error) {
  if (!piece) return finish(token, fail(std::move(error)));
  if (g_bytes_get_size(piece) == 0) {
    g_bytes_unref(piece);
    return finish(token, ok_status());
  }
  // The piece is written off the UI thread; the next is read when it is on the disk.
  tasks_.spawn([this, token, piece] {
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(piece, &size));
    auto outcome = std::make_shared<Status>(transfers_.append(token, data, size));
    g_bytes_unref(piece);
    tasks_.post_to_ui([this, token, outcome] {
      if (!*outcome) return finish(token, *outcome);
      read_piece(token);
    });
  });
}

void WriteRequests::finish(const std::string& token, Status outcome) {
  auto it = queues_.find(token);
  Request request = std::move(it->second.front());
  it->second.pop_front();
  const bool more = !it->second.empty();
  if (!more) queues_.erase(it);
  // Answered before the next starts, so that the answers go out in the order of the requests.
  if (request.done) request.done(std::move(outcome));
  if (more) read_piece(token);
}

}  // namespace vyt::linux_platform
