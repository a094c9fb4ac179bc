// Which errors are worth reporting, and how Studio diagnostics are keyed.
import { collapseWhiteSpace } from '../format/text';

const QUIET_TYPE_ERROR = /load failed|failed to fetch|network\p{White_Space}*error|cancelled/iu;

export function isReportableError(value: unknown): boolean {
  if (value instanceof Error || value instanceof DOMException) {
    const name = (value as Error).name;
    if (name === 'AbortError' || name === 'TimeoutError' || name === 'CloudApiError') return false;
    if (value instanceof TypeError && QUIET_TYPE_ERROR.test(value.message)) return false;
  }
  return true;
}

const ISO_TIMESTAMP = /\b\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?Z?\b/g;
const ID_NUMBER = /\bid=\d+\b/g;

export function diagnosticKey(program?: string | null, issue?: string | null, text?: string | null): string {
  const masked = collapseWhiteSpace((text ?? '').replace(ISO_TIMESTAMP, '<ts>').replace(ID_NUMBER, 'id=<n>'));
  return `${program ?? ''}|${issue ?? ''}|${masked}`;
}

/** The certificate verifier StudioMCP's TLS layer names when it cannot check a certificate. */
const CERT_VERIFIER = 'rustls_platform_verifier';

const WARNING_TEXTS = ['failed to verify tls certificate', 'certificate is not trusted', 'client proxy is out of date', CERT_VERIFIER];

export function diagnosticIsWarning(issue?: string | null, text?: string | null): boolean {
  if (issue === 'auth_rejected') return true;
  const lower = (text ?? '').toLowerCase();
  return WARNING_TEXTS.some((t) => lower.includes(t));
}
