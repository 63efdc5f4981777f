// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_certificates.h"

#include <glib.h>

#include <filesystem>
#include <fstream>

namespace kora::test {

TestCertificates::TestCertificates() {
    // If the folder cannot be made, the constructor stops with error_ set and dir_ empty, so no
    // certificate is made and the destructor has nothing to remove.
    gchar* dir = g_dir_make_tmp("korask-tls-XXXXXX", nullptr);
    if (!dir) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = dir;
    g_free(dir);
    const std::string names = "cn = \"korasim.test\"\ndns_name = \"korasim.test\"\nip_address = \"127.0.0.1\"\n";
    // The CAs are made first because each signed server certificate loads its CA's .pem and .key.
    Ca("ca", "Schul-CA");
    Ca("fremd", "Fremde CA");
    Server("gut", names + "expiration_days = 30\n", "ca");
    Server("selbst", names + "expiration_days = 30\n", "");
    // Fixed dates in the past make "alt" already expired, whatever day the test runs.
    Server("alt", names + "activation_date = \"2020-01-01 00:00:00\"\nexpiration_date = \"2021-01-01 00:00:00\"\n",
           "ca");
    Server("fremdsigniert", names + "expiration_days = 30\n", "fremd");
    Server("anders", "cn = \"anderer.example\"\ndns_name = \"anderer.example\"\nexpiration_days = 30\n", "ca");
}

TestCertificates::~TestCertificates() {
    std::error_code ec;
    // The error_code overload of remove_all does not throw from the destructor.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// g_spawn_sync needs a nullptr-terminated char* array and finds the program through PATH. Stdout
// is returned even when the run fails. Only the first failure is kept in error_, so later steps
// that fail because of it do not hide the cause.
std::string TestCertificates::Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ok = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                                 &status, &error);
    std::string text = out ? out : "";
    if ((!ok || !g_spawn_check_wait_status(status, nullptr)) && error_.empty())
        error_ = argv[0] + ": " + (err ? err : (error ? error->message : "failed"));
    g_free(out);
    g_free(err);
    g_clear_error(&error);
    return text;
}

void TestCertificates::Write(const std::string& file, const std::string& text) const {
    std::ofstream(Path(file)) << text;
}

void TestCertificates::Key(const std::string& name) {
    Run({"certtool", "--generate-privkey", "--key-type=ecdsa", "--outfile", Path(name + ".key")});
}

void TestCertificates::Ca(const std::string& name, const std::string& cn) {
    Key(name);
    // The "ca" and "cert_signing_key" lines give the certificate the right to sign the server
    // certificates.
    Write(name + ".tmpl", "cn = \"" + cn + "\"\nca\ncert_signing_key\nexpiration_days = 30\n");
    Run({"certtool", "--generate-self-signed", "--load-privkey", Path(name + ".key"), "--template",
         Path(name + ".tmpl"), "--outfile", Path(name + ".pem")});
}

void TestCertificates::Server(const std::string& name, const std::string& lines, const std::string& ca) {
    Key(name);
    // These usage lines mark the key for a TLS web server.
    Write(name + ".tmpl", lines + "tls_www_server\nsigning_key\nencryption_key\n");
    if (ca.empty())
        Run({"certtool", "--generate-self-signed", "--load-privkey", Path(name + ".key"), "--template",
             Path(name + ".tmpl"), "--outfile", Path(name + ".pem")});
    else
        Run({"certtool", "--generate-certificate", "--load-privkey", Path(name + ".key"), "--load-ca-certificate",
             Path(ca + ".pem"), "--load-ca-privkey", Path(ca + ".key"), "--template", Path(name + ".tmpl"),
             "--outfile", Path(name + ".pem")});
}

std::string TestCertificates::Fingerprint(const std::string& name) {
    // The text after the first '=' is kept and its line ending trimmed, which gives the
    // colon-separated hex pairs. Output without '=', for example after openssl failed, yields "".
    std::string out = Run({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", Path(name + ".pem")});
    auto eq = out.find('=');
    out = eq == std::string::npos ? "" : out.substr(eq + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace kora::test
