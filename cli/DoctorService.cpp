/*
 * Checks the onboarding service from the outside in: settings, address, proxy, connection,
 * certificates and the published service description. CheckService loads the settings and makes a
 * single probe; the functions above it only judge that result and add lines to the report. The
 * order is that of dependence: an unusable address, a failed probe or an incomplete handshake ends
 * the checks, while a certificate that fails verification does not, so its details can still be
 * shown.
 */
#include "cli/DoctorService.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "cli/DoctorReport.h"
#include "config/Settings.h"
#include "datahub/http/ProxyEnvironment.h"
#include "datahub/http/ServiceProbe.h"
#include "datahub/soap/ServiceDescriptionCheck.h"

namespace zarno::cli {
namespace {

using datahub::http::ProbedCertificate;
using datahub::http::ServiceProbeResult;

// Names the file in the advice, so the reader knows which one to edit; without a loaded file there
// is no path to give and general words stand in.
std::string SettingsFileName(const config::Settings& settings) {
  return settings.SourceFile.empty() ? std::string("the settings file") : settings.SourceFile;
}

// "set Key=value in [Onboarding] of FILE"
std::string SetSetting(const config::Settings& settings, std::string_view key,
                       std::string_view value) {
  return "set " + std::string(key) + "=" + std::string(value) + " in [Onboarding] of " +
         SettingsFileName(settings);
}

// Returns false when there is no address worth contacting, and CheckService then stops before the
// proxy is looked up or a connection is tried.
bool CheckAddress(DoctorReport& report, const config::Settings& settings) {
  const std::string& url = settings.OnboardingServiceURL;
  if (url.empty()) {
    report.Failure("service address", "OnboardingServiceURL is not set",
                   SetSetting(settings, "OnboardingServiceURL", "https://HOST/onboarding"));
    return false;
  }
  if (!config::IsAllowedServiceURL(url)) {
    report.Failure("service address",
                   url + " is not an https address (plain http goes to a loopback address only)",
                   SetSetting(settings, "OnboardingServiceURL", "the service's https address"));
    return false;
  }
  report.Ok("service address", url + " (OnboardingServiceURL; within ServiceTimeout=" +
                                   std::to_string(settings.ServiceTimeout) + " seconds)");
  return true;
}

void CheckProxy(DoctorReport& report, const config::Settings& settings) {
  // No value means there is nothing to say about a proxy, so no line is added. The cases below all
  // report Ok, as this check informs and does not judge.
  const std::optional<datahub::http::ProxyChoice> proxy =
      datahub::http::ServiceProxy(settings.OnboardingServiceURL);
  if (!proxy) return;
  if (proxy->loopback) {
    report.Ok("proxy", "none: a loopback address never goes through a proxy");
  } else if (!proxy->proxy.empty()) {
    report.Ok("proxy", proxy->proxy + " (from " + proxy->variable + ")");
  } else if (!proxy->variable.empty()) {
    // A variable without a proxy means the variable is what ruled the proxy out, by listing the
    // host as an exception. With both empty, nothing was set at all.
    report.Ok("proxy", "none: " + proxy->variable + " names the service's host");
  } else {
    report.Ok("proxy", "none (no proxy variable is set)");
  }
}

std::string CertificateText(const ProbedCertificate& certificate) {
  return "subject " + (certificate.subject.empty() ? "not known" : certificate.subject) +
         "; issuer " + (certificate.issuer.empty() ? "not known" : certificate.issuer) +
         "; expires " + (certificate.expires.empty() ? "not known" : certificate.expires);
}

// An empty chain is reported as Ok because it shows a limit of the TLS library, not a defect of
// the service; whether the chain was accepted is left to CheckVerification.
void CheckCertificates(DoctorReport& report, const ServiceProbeResult& probe,
                       std::chrono::system_clock::time_point now) {
  if (probe.tls.chain.empty()) {
    report.Ok("certificate chain", "not known (this TLS library does not give it)");
    return;
  }
  // Both times become whole seconds since the epoch, the unit expiresAt is compared in.
  const auto nowSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const auto warnSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(kCertificateWarningBefore).count();
  int position = 0;
  for (const ProbedCertificate& certificate : probe.tls.chain) {
    const std::string check = "certificate " + std::to_string(++position);
    const std::string text = CertificateText(certificate);
    // Without a machine-readable date there is nothing to compare, so the certificate is only
    // described.
    if (!certificate.expiresAt) {
      report.Ok(check, text);
    } else if (*certificate.expiresAt <= nowSeconds) {
      // The limit itself counts as expired: with expiresAt equal to now this branch is taken, and
      // the difference below is therefore at least one second.
      report.Failure(check, text + ": expired",
                     "the service's operator renews the certificate; until then every call fails");
    } else if (*certificate.expiresAt - nowSeconds <= warnSeconds) {
      // Rounded down to full days: 1,000,000 seconds left are 11 days, and one hour left is shown
      // as 0 days.
      const auto days = (*certificate.expiresAt - nowSeconds) / 86400;
      report.Warning(check, text + ": expires in " + std::to_string(days) + " days",
                     "the service's operator renews the certificate before it expires");
    } else {
      report.Ok(check, text);
    }
  }
}

void CheckVerification(DoctorReport& report, const config::Settings& settings,
                       const ServiceProbeResult& probe, std::chrono::system_clock::time_point now) {
  const std::string trust = settings.ServiceCAFile.empty()
                                ? std::string("the system's trust store")
                                : "ServiceCAFile=" + settings.ServiceCAFile;
  if (probe.tls.verified) {
    report.Ok("certificate verification", "chain and host name verified against " + trust);
    return;
  }
  const auto nowSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Looks through the whole chain, as an expired issuer breaks verification just as an expired
  // service certificate does.
  const bool expired = std::any_of(
      probe.tls.chain.begin(), probe.tls.chain.end(), [&](const ProbedCertificate& certificate) {
        return certificate.expiresAt && *certificate.expiresAt <= nowSeconds;
      });
  std::string fix;
  // Expiry is tested first, since naming another CA would not help against an expired certificate.
  // After that the advice depends on whether a ServiceCAFile is set: either set one for a private
  // CA, or replace the one given.
  if (expired)
    fix = "the service's operator renews the expired certificate";
  else if (settings.ServiceCAFile.empty())
    fix = "if the service's certificate comes from the site's own CA, " +
          SetSetting(settings, "ServiceCAFile", "that CA's certificate (PEM)");
  else
    fix =
        "give in ServiceCAFile the certificate (PEM) of the CA that issued the service's "
        "certificate";
  report.Failure("certificate verification",
                 "not verified against " + trust + ": " + probe.tls.failure, fix);
}

void CheckDescription(DoctorReport& report, const config::Settings& settings,
                      const ServiceProbeResult& probe) {
  constexpr const char* kCheck = "service description";
  // The cases where the description cannot be read are warnings, not failures: they leave the
  // contract unchecked without showing that it differs. Each returns at once, as the comparisons
  // below need a readable document.
  if (!probe.description) {
    report.Warning(kCheck,
                   "not fetched, since the connection was not verified; the namespace, "
                   "operations and records were not checked");
    return;
  }
  const datahub::http::DescriptionFetch& fetch = *probe.description;
  // A transport failure has its own text, which goes before the status. Otherwise any status but
  // 200 counts as not published, and 404 with "Not Found" gives "HTTP 404 Not Found".
  if (!fetch.failure.empty() || fetch.status != 200) {
    const std::string why =
        !fetch.failure.empty()
            ? fetch.failure
            : "HTTP " + std::to_string(fetch.status) +
                  (fetch.statusText.empty() ? std::string() : " " + fetch.statusText);
    report.Warning(kCheck, "not published at " + probe.descriptionUrl + " (" + why +
                               "); the namespace, operations and records were not checked");
    return;
  }
  const datahub::soap::DescriptionCheck check = datahub::soap::CheckServiceDescription(fetch.body);
  if (!check.readable) {
    report.Warning(kCheck, probe.descriptionUrl + " is " + check.problem +
                               "; the namespace, operations and records were not checked");
    return;
  }
  report.Ok(kCheck, probe.descriptionUrl + " (" + std::to_string(fetch.body.size()) + " bytes)");

  // Compared character for character, so a trailing slash already makes a difference. The advice
  // gives the published value, ready to be copied into the settings.
  if (check.targetNamespace == settings.ServiceNamespace) {
    report.Ok("target namespace", check.targetNamespace + " (ServiceNamespace)");
  } else {
    report.Failure("target namespace",
                   "the service's is \"" + check.targetNamespace + "\", ServiceNamespace is \"" +
                       settings.ServiceNamespace + "\"",
                   SetSetting(settings, "ServiceNamespace", check.targetNamespace));
  }
  // The findings fall into two groups by their subject: those starting with "operation " and all
  // others, which count as records. A group gets its Ok line at the end only when it has no
  // finding, even a mere warning, so the report does not contradict itself.
  bool operationsDiffer = false;
  bool typesDiffer = false;
  for (const datahub::soap::DescriptionFinding& finding : check.findings) {
    (finding.subject.starts_with("operation ") ? operationsDiffer : typesDiffer) = true;
    // Severity comes from the comparison itself: what would break the run is a failure, any other
    // difference a warning.
    report.Add({finding.breaksRun ? CheckStatus::Failure : CheckStatus::Warning, finding.subject,
                finding.finding, finding.fix});
  }
  if (!operationsDiffer)
    report.Ok("operations", "the " + std::to_string(check.operationsCompared) +
                                " operations of the contract are published with their parameters");
  if (!typesDiffer)
    report.Ok("records", "the " + std::to_string(check.typesCompared) +
                             " records and lists of the contract match field for field");
}

}  // namespace

// `now` comes from the caller and goes to both certificate checks, so they cannot disagree about a
// certificate that expires in between.
void CheckService(DoctorReport& report, std::chrono::system_clock::time_point now) {
  config::Settings settings;
  try {
    settings = config::LoadSettings();
  } catch (const config::SettingsError& error) {
    report.Failure("settings", error.what());
    return;
  }
  // Running without a settings file is allowed, so it is reported as Ok and the defaults are
  // checked like any other values.
  report.Ok("settings", settings.SourceFile.empty()
                            ? std::string("none (the built-in defaults are used)")
                            : settings.SourceFile);
  if (!CheckAddress(report, settings)) return;
  CheckProxy(report, settings);

  ServiceProbeResult probe;
  // ProbeService may throw or may report a failed handshake in its result; both end as a
  // "connection" failure, and there is nothing further to examine.
  try {
    probe = datahub::http::ProbeService(settings.OnboardingServiceURL, settings.ServiceCAFile,
                                        std::chrono::seconds(settings.ServiceTimeout));
  } catch (const std::exception& error) {
    report.Failure("connection", error.what());
    return;
  }
  if (!probe.tls.used) {
    report.Ok("TLS handshake", "not used: plain http to a loopback address");
  } else if (!probe.tls.completed) {
    report.Failure("connection", probe.tls.failure,
                   "check the address, the proxy and that this machine may reach the service");
    return;
  } else {
    report.Ok("TLS handshake",
              probe.tls.protocol.empty()
                  ? std::string("completed; protocol not known (this TLS library does not say)")
                  : probe.tls.protocol +
                        (probe.tls.cipher.empty() ? std::string() : " (" + probe.tls.cipher + ")"));
    // Runs before the verification line and whatever its outcome, so the reader sees subject,
    // issuer and expiry next to the reason for a refusal.
    CheckCertificates(report, probe, now);
    CheckVerification(report, settings, probe, now);
  }
  // Reached over plain http to a loopback address too, and after a failed verification, where it
  // reports that the description was not fetched.
  CheckDescription(report, settings, probe);
}

}  // namespace zarno::cli
