// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Certificates for the TLS tests and benchmarks, made with certtool (GnuTLS)
// into a temporary folder that goes with the object:
//   ca.pem/.key        "Schul-CA", the school's CA
//   fremd.pem/.key     "Fremde CA", a CA nobody trusts
//   gut                korasim.test and 127.0.0.1, signed by the school CA
//   selbst             the same names, self-signed
//   alt                the same names, signed by the school CA, expired in 2021
//   fremdsigniert      the same names, signed by the foreign CA
//   anders             anderer.example only, signed by the school CA
// Each server certificate is NAME.pem with its key NAME.key.
#include <string>
#include <vector>

namespace kora::test {

class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Empty when every certificate was made; else what failed.
    const std::string& Error() const { return error_; }
    std::string Path(const std::string& file) const { return dir_ + "/" + file; }
    // The SHA-256 fingerprint of NAME.pem as openssl prints it ("AB:CD:...").
    std::string Fingerprint(const std::string& name);

private:
    std::string Run(const std::vector<std::string>& argv);
    void Write(const std::string& file, const std::string& text) const;
    void Key(const std::string& name);
    void Ca(const std::string& name, const std::string& cn);
    // Signed by ca, or self-signed when ca is empty.
    void Server(const std::string& name, const std::string& lines, const std::string& ca);

    std::string dir_;
    std::string error_;
};

}  // namespace kora::test
