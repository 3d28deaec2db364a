// Tests of what another user meets: the superuser reads every file, so a
// check of permissions runs as the user nobody, in a child process.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace tav {

// Runs body in a child process, as nobody when we are the superuser and
// as ourselves otherwise. body returns what failed ("" for nothing), and
// that text comes back; "setuid " in it when the change of user failed.
inline std::string failures_as_nobody(const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return "pipe ";
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return "fork ";
  }
  if (pid == 0) {
    close(out[0]);
    std::string failed;
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) failed += "setuid ";
    failed += body();
    (void)!write(out[1], failed.data(), failed.size());
    _exit(0);
  }
  close(out[1]);
  std::string failed;
  char buf[256];
  for (ssize_t k; (k = read(out[0], buf, sizeof buf)) > 0;) failed.append(buf, static_cast<size_t>(k));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return failed;
}

}  // namespace tav
