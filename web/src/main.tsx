import { render } from 'preact';
import { startIdentity } from './cloud/identity';
import { installTelemetry } from './telemetry';
import { Root } from './app/Root';
import './styles/app.css';

startIdentity();
installTelemetry();
render(<Root />, document.getElementById('root')!);
