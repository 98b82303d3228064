// libtorch first: its headers name members "slots", which Qt's keyword macro
// would rewrite.
#include <torch/script.h>

#include "support/BaseTower.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace BaseTower {

namespace {

constexpr int64_t kWidth = 768, kLayers = 12, kMlp = 3072, kPatch = 16, kSize = 224;
constexpr int64_t kTokens = 64, kVocabulary = 32768;

// The layers' weights are stacked, one slice a layer, so one loop walks them.
const char* const kLayerMethods = R"TS(
def attend(self, q_in: Tensor, kv_in: Tensor, w: Tensor, b: Tensor, ow: Tensor, ob: Tensor) -> Tensor:
    n = q_in.size(0)
    tq = q_in.size(1)
    tk = kv_in.size(1)
    q = torch.linear(q_in, w[0:768], b[0:768]).reshape([n, tq, 12, 64]).transpose(1, 2)
    k = torch.linear(kv_in, w[768:1536], b[768:1536]).reshape([n, tk, 12, 64]).transpose(1, 2)
    v = torch.linear(kv_in, w[1536:2304], b[1536:2304]).reshape([n, tk, 12, 64]).transpose(1, 2)
    a = torch.softmax(torch.matmul(q, k.transpose(-2, -1)) * 0.125, -1)
    return torch.linear(torch.matmul(a, v).transpose(1, 2).reshape([n, tq, 768]), ow, ob)

def self_attend(self, x: Tensor, w: Tensor, b: Tensor, ow: Tensor, ob: Tensor) -> Tensor:
    n = x.size(0)
    t = x.size(1)
    qkv = torch.linear(x, w, b).reshape([n, t, 3, 12, 64]).permute([2, 0, 3, 1, 4])
    a = torch.softmax(torch.matmul(qkv[0], qkv[1].transpose(-2, -1)) * 0.125, -1)
    return torch.linear(torch.matmul(a, qkv[2]).transpose(1, 2).reshape([n, t, 768]), ow, ob)

def mlp(self, x: Tensor, w1: Tensor, b1: Tensor, w2: Tensor, b2: Tensor) -> Tensor:
    return torch.linear(torch.gelu(torch.linear(x, w1, b1), approximate='tanh'), w2, b2)

def layers(self, x: Tensor) -> Tensor:
    for i in range(12):
        h = torch.layer_norm(x, [768], self.n1_w[i], self.n1_b[i], 1e-6)
        x = x + self.self_attend(h, self.qkv_w[i], self.qkv_b[i], self.out_w[i], self.out_b[i])
        h = torch.layer_norm(x, [768], self.n2_w[i], self.n2_b[i], 1e-6)
        x = x + self.mlp(h, self.fc1_w[i], self.fc1_b[i], self.fc2_w[i], self.fc2_b[i])
    return torch.layer_norm(x, [768], self.norm_w, self.norm_b, 1e-6)
)TS";

const char* const kImageForward = R"TS(
def forward(self, image: Tensor) -> Tensor:
    x = torch.conv2d(image * 2.0 - 1.0, self.patch_w, self.patch_b, [16, 16])
    x = self.layers(x.flatten(2).transpose(1, 2) + self.position)
    probe = self.probe.expand([x.size(0), 1, 768])
    pooled = self.attend(probe, x, self.pool_in_w, self.pool_in_b, self.pool_out_w, self.pool_out_b)
    h = torch.layer_norm(pooled, [768], self.pool_norm_w, self.pool_norm_b, 1e-6)
    pooled = pooled + self.mlp(h, self.pool_fc1_w, self.pool_fc1_b, self.pool_fc2_w, self.pool_fc2_b)
    return pooled[:, 0]
)TS";

const char* const kTextForward = R"TS(
def forward(self, ids: Tensor) -> Tensor:
    x = torch.embedding(self.tokens, torch.remainder(ids.long(), 32768)) + self.position
    x = self.layers(x)
    return torch.linear(x[:, -1], self.head_w, self.head_b)
)TS";

at::Tensor random(at::IntArrayRef shape) { return torch::randn(shape) * 0.02; }

void addLayers(torch::jit::Module& m) {
  auto add = [&](const char* name, at::Tensor t) { m.register_parameter(name, t, false); };
  add("n1_w", torch::ones({kLayers, kWidth}));
  add("n1_b", torch::zeros({kLayers, kWidth}));
  add("qkv_w", random({kLayers, 3 * kWidth, kWidth}));
  add("qkv_b", torch::zeros({kLayers, 3 * kWidth}));
  add("out_w", random({kLayers, kWidth, kWidth}));
  add("out_b", torch::zeros({kLayers, kWidth}));
  add("n2_w", torch::ones({kLayers, kWidth}));
  add("n2_b", torch::zeros({kLayers, kWidth}));
  add("fc1_w", random({kLayers, kMlp, kWidth}));
  add("fc1_b", torch::zeros({kLayers, kMlp}));
  add("fc2_w", random({kLayers, kWidth, kMlp}));
  add("fc2_b", torch::zeros({kLayers, kWidth}));
  add("norm_w", torch::ones({kWidth}));
  add("norm_b", torch::zeros({kWidth}));
}

torch::jit::Module imageTower() {
  torch::jit::Module m("ImageTower");
  addLayers(m);
  auto add = [&](const char* name, at::Tensor t) { m.register_parameter(name, t, false); };
  add("patch_w", random({kWidth, 3, kPatch, kPatch}));
  add("patch_b", torch::zeros({kWidth}));
  add("position", random({1, (kSize / kPatch) * (kSize / kPatch), kWidth}));
  add("probe", random({1, 1, kWidth}));
  add("pool_in_w", random({3 * kWidth, kWidth}));
  add("pool_in_b", torch::zeros({3 * kWidth}));
  add("pool_out_w", random({kWidth, kWidth}));
  add("pool_out_b", torch::zeros({kWidth}));
  add("pool_norm_w", torch::ones({kWidth}));
  add("pool_norm_b", torch::zeros({kWidth}));
  add("pool_fc1_w", random({kMlp, kWidth}));
  add("pool_fc1_b", torch::zeros({kMlp}));
  add("pool_fc2_w", random({kWidth, kMlp}));
  add("pool_fc2_b", torch::zeros({kWidth}));
  m.define(std::string(kLayerMethods) + kImageForward);
  return m;
}

torch::jit::Module textTower() {
  torch::jit::Module m("TextTower");
  addLayers(m);
  auto add = [&](const char* name, at::Tensor t) { m.register_parameter(name, t, false); };
  add("tokens", torch::randn({kVocabulary, kWidth}));
  add("position", random({1, kTokens, kWidth}));
  add("head_w", random({kWidth, kWidth}));
  add("head_b", torch::zeros({kWidth}));
  m.define(std::string(kLayerMethods) + kTextForward);
  return m;
}

}  // namespace

QString write(const QString& kind, const QString& path) {
  const bool image = kind == QLatin1String("image");
  if (!image && kind != QLatin1String("text")) return QStringLiteral("no tower ") + kind;
  const QString partial = path + QStringLiteral(".partial");
  try {
    torch::manual_seed(16);
    c10::InferenceMode off(false);
    torch::NoGradGuard noGrad;
    torch::jit::Module m = image ? imageTower() : textTower();
    m.eval();
    const std::string info = image ? R"({"input": "image", "size": 224, "dimension": 768})"
                                   : R"({"input": "tokens", "size": 64, "dimension": 768})";
    m.save(partial.toStdString(), {{"qor-visual.json", info}});
  } catch (const std::exception& e) {
    QFile::remove(partial);
    return QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0);
  }
  QFile::remove(path);
  if (!QFile::rename(partial, path)) {
    QFile::remove(partial);
    return QStringLiteral("could not move the tower into place");
  }
  return {};
}

QString file(const QString& folder, const QString& kind, QString* error) {
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/base-") + kind + QStringLiteral(".pt");
  if (QFileInfo::exists(path)) return path;
  if (const QString why = write(kind, path); !why.isEmpty()) {
    if (error) *error = QStringLiteral("the ") + kind + QStringLiteral(" tower: ") + why;
    return {};
  }
  return path;
}

}  // namespace BaseTower
